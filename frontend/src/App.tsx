import { AutomationStore } from "./automation/AutomationStore";
import { AppGate } from "./frame/AppGate";
import { ColorModeReflector } from "./frame/ColorMode";
import { RecordingProvider } from "./frame/RecordingProvider";
import { SettingsProvider } from "./frame/SettingsProvider";
import { AuthProvider } from "./frame/useAuth";
import { MainScreen } from "./main/MainScreen";
import { ToastProvider } from "./ui/Toasts";

// The page's one route is the main screen; other addresses show it too.
export default function App() {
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
