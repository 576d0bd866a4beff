import { useCallback, useEffect, useState } from "react";
import { invoke } from "../native/bridge";
import { errorText } from "../native/errorText";
import { BusyButton } from "../ui/BusyButton";
import { useToast } from "../ui/Toasts";

interface CodexStatus {
  logged_in: boolean;
  account_id?: string;
}

// Sign-in state of the ChatGPT subscription, with the button that changes it.
export function ChatGptSignIn() {
  const toast = useToast();
  const [status, setStatus] = useState<CodexStatus | null>(null);
  const reload = useCallback(
    () =>
      invoke<CodexStatus>("openai_codex_status").then(setStatus, (error) => console.error("Failed to load ChatGPT subscription status:", error)),
    [],
  );
  useEffect(() => void reload(), [reload]);

  const act = async (cmd: string, done: Parameters<typeof toast>[0], failed: string) => {
    try {
      await invoke(cmd);
      await reload();
      toast(done);
    } catch (error) {
      toast({ title: failed, description: errorText(error), status: "error", duration: 5000 });
    }
  };

  return (
    <div className="field">
      <span className="field__label">ChatGPT:</span>
      {status?.logged_in ? (
        <div className="settings-badges">
          <span className="badge badge--green">Signed in</span>
          <span className="mono settings-cut" title={status.account_id}>
            {status.account_id}
          </span>
          <BusyButton busyLabel="Signing out..." onClick={() => act("openai_codex_logout", { title: "Signed out of ChatGPT", status: "info", duration: 2000 }, "ChatGPT sign-out failed")}>
            Sign out
          </BusyButton>
        </div>
      ) : (
        <BusyButton busyLabel="Signing in..." onClick={() => act("openai_codex_login", { title: "Signed in to ChatGPT", status: "success", duration: 2500 }, "ChatGPT sign-in failed")}>
          Sign in with ChatGPT
        </BusyButton>
      )}
    </div>
  );
}
