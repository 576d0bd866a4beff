import { AutomationStore } from "./automation/AutomationStore";
import { AppGate } from "./frame/AppGate";
import { ColorModeReflector } from "./frame/ColorMode";
import { RecordingProvider } from "./frame/RecordingProvider";
import { SettingsProvider } from "./frame/SettingsProvider";
import { AuthProvider } from "./frame/useAuth";
import { MainScreen } from "./main/MainScreen";
import { AppAutomationTestPage } from "./testpage/AppAutomationTestPage";
import { testPageRequested } from "./testpage/testPage";
import { ToastProvider } from "./ui/Toasts";

// The page's one route is the main screen; other addresses show it too.
export default function App() {
  // The test page skips sign-in and acts on applications, so only a build made
  // with it (the unit tests') honours the address parameter; the product ignores it.
  if (__APP_TEST_PAGE__ && testPageRequested(window.location.search)) {
    return (
      <ToastProvider>
        <AppAutomationTestPage />
      </ToastProvider>
    );
  }
  return (
    <ToastProvider>
      <SettingsProvider>
        <RecordingProvider>
          <AuthProvider>
            <ColorModeReflector mode="light" />
            <AppGate>
              <AutomationStore>
                <MainScreen />
              </AutomationStore>
            </AppGate>
          </AuthProvider>
        </RecordingProvider>
      </SettingsProvider>
    </ToastProvider>
  );
}
