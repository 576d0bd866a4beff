import { useEffect, useState } from "react";
import { useSettings, type SettingsEdit } from "../frame/SettingsProvider";
import { invoke } from "../native/bridge";
import { errorText } from "../native/errorText";
import { useToast } from "../ui/Toasts";
import { ONBOARDING_CHOICES, shownChoice, withTypedKey } from "./onboardingChoice";

const EXAMPLES = [
  "Collect new LinkedIn profiles and draft personalized emails to each prospect",
  "Find 100 recent 1BR condo sales in Austin and create an Excel with comparison details",
  "Review published marketing dashboards and update client spreadsheets",
  "Go through customer emails for the day and add them to the CRM system",
];

const STEPS: { title: string; text: string }[] = [
  { title: "Welcome to Vestrel", text: "The AI agent that makes repetitive work disappear. One and done." },
  { title: "Tell Vestrel what to do", text: "Just describe what you need. Vestrel works across any apps and sites." },
  {
    title: "Just tell it what to do.",
    text: "Describe the task in plain language and Vestrel figures out the rest. Set it on repeat and it keeps going — no recording, no setup, no babysitting.",
  },
  { title: "See what's possible", text: "Here's what people are doing with Vestrel:" },
  {
    title: "Run the way you want to",
    text: "Use Vestrel cloud for optimal performance, sign in with your ChatGPT subscription, or connect directly to Claude, OpenAI, Grok, or Gemini with your own API key. Everything stays on your machine — complete privacy, total control. You can even send tasks straight from Telegram or Discord.",
  },
];

interface CodexStatus {
  logged_in: boolean;
  account_id: string | null;
}

function SubscriptionSignIn() {
  const toast = useToast();
  const [status, setStatus] = useState<CodexStatus | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    invoke<CodexStatus>("openai_codex_status").then(setStatus, () => setStatus(null));
  }, []);
  const run = async (command: "openai_codex_login" | "openai_codex_logout") => {
    setBusy(true);
    try {
      setStatus(await invoke<CodexStatus>(command));
      if (command === "openai_codex_login") toast({ title: "Signed in to ChatGPT", status: "success", duration: 2500 });
    } catch (error) {
      const signIn = command === "openai_codex_login";
      toast({
        title: signIn ? "ChatGPT sign-in failed" : "ChatGPT sign-out failed",
        description: errorText(error),
        status: "error",
        duration: signIn ? 5000 : 4000,
      });
    } finally {
      setBusy(false);
    }
  };
  if (status?.logged_in) {
    return (
      <p>
        Signed in {status.account_id}{" "}
        <button type="button" className="link-button" disabled={busy} onClick={() => void run("openai_codex_logout")}>
          Sign out
        </button>
      </p>
    );
  }
  return (
    <button type="button" className="button" disabled={busy} onClick={() => void run("openai_codex_login")}>
      Sign in with ChatGPT
    </button>
  );
}

function ProviderStep() {
  const { settings, update } = useSettings();
  const [key, setKey] = useState("");
  const choice = shownChoice(settings.api_choice);
  // Each change is made to the record as stored at that moment.
  const store = (edit: SettingsEdit) => update(edit).catch((error: unknown) => console.error("Failed to save settings:", error));
  const choose = (picked: string) => void store((stored) => ({ ...stored, api_choice: picked }));
  return (
    <div className="onboarding__provider">
      <select aria-label="Provider" value={choice} onChange={(event) => choose(event.target.value)}>
        {ONBOARDING_CHOICES.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
      {choice === "openai-codex" ? (
        <SubscriptionSignIn />
      ) : (
        <>
          {choice === "claude-subscription" && (
            <p className="onboarding__hint">Run the Claude CLI's setup-token command and paste the OAuth token (sk-ant-oat...).</p>
          )}
          <input
            type="password"
            placeholder="Api key"
            aria-label="Api key"
            value={key}
            onChange={(event) => {
              const typed = event.target.value;
              setKey(typed);
              void store((stored) => withTypedKey(stored, choice, typed));
            }}
          />
        </>
      )}
    </div>
  );
}

export function OnboardingScreen({ onDone }: { onDone(): void }) {
  const [step, setStep] = useState(0);
  const last = step === STEPS.length - 1;
  const next = () => {
    if (!last) return setStep(step + 1);
    window.localStorage.setItem("onboardingCompleted", "true");
    onDone();
  };
  return (
    <div className="onboarding">
      <div className="onboarding__step" key={step}>
        <h1>{STEPS[step].title}</h1>
        <p>{STEPS[step].text}</p>
        {step === 3 && (
          <ul className="onboarding__examples">
            {EXAMPLES.map((example) => (
              <li key={example}>{example}</li>
            ))}
          </ul>
        )}
        {last && <ProviderStep />}
      </div>
      <button type="button" className="button button--primary onboarding__next" onClick={next}>
        {last ? "Get Started" : "Continue"}
      </button>
      <div className="onboarding__dots" aria-hidden="true">
        {STEPS.map((entry, index) => (
          <span key={entry.title} className={index === step ? "onboarding__dot onboarding__dot--current" : "onboarding__dot"} />
        ))}
      </div>
    </div>
  );
}
