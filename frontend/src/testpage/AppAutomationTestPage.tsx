import { useState } from "react";
import { invoke } from "../native/bridge";
import { errorText } from "../native/errorText";
import { useToast } from "../ui/Toasts";
import "./testPage.css";
import { answerOutcome, rejectionOutcome, type AppCommand } from "./testPage";

const BUTTONS: [AppCommand, string][] = [
  ["launch_app", "Launch App"],
  ["get_app_actionable_elements", "Get App UI Elements"],
  ["perform_random_app_action", "Perform Random Action"],
];

export function AppAutomationTestPage() {
  const toast = useToast();
  const [appName, setAppName] = useState("Google Chrome");
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState("");

  const run = async (cmd: AppCommand) => {
    setBusy(true);
    let outcome;
    try {
      outcome = answerOutcome(cmd, appName, await invoke(cmd, { appName }));
    } catch (error) {
      outcome = rejectionOutcome(cmd, appName, errorText(error));
    }
    setBusy(false);
    setResult(outcome.result);
    toast({ title: outcome.title, description: outcome.description, status: outcome.title === "Success" ? "success" : "error", duration: 3000 });
  };

  return (
    <main className="test-page">
      <h1>App Automation</h1>
      <div className="test-page__info" role="note">
        <strong>Accessibility Permissions Required</strong>
        <p>This feature requires macOS accessibility permissions. Please ensure the target app is installed and running.</p>
      </div>
      <input aria-label="App Name" placeholder="App Name (e.g. Google Chrome, Safari, Notes)" value={appName} onChange={(e) => setAppName(e.target.value)} />
      <div className="test-page__buttons">
        {BUTTONS.map(([cmd, label]) => (
          <button key={cmd} type="button" className="button button--primary" disabled={busy} onClick={() => void run(cmd)}>
            {label}
          </button>
        ))}
      </div>
      <label className="test-page__result">
        <span>Result:</span>
        <textarea readOnly value={result} />
      </label>
    </main>
  );
}
