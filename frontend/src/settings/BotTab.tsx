import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../native/bridge";
import { errorText } from "../native/errorText";
import { BusyButton } from "../ui/BusyButton";
import { Field } from "../ui/Field";
import { useToast } from "../ui/Toasts";
import type { BotKind } from "./botKinds";
import { useBusySubmit } from "./useBusySubmit";

interface BotConfig {
  token_configured: boolean;
  token_masked: string;
  allowed_users: string;
  bot_running: boolean;
}

const COMMANDS = ["/list", "/status", "/stop", "/help"];

// One chat-bot connection: its token, who may use it, and its state.
export function BotTab({ kind }: { kind: BotKind }) {
  const toast = useToast();
  const [config, setConfig] = useState<BotConfig | null>(null);
  const [token, setToken] = useState("");
  const [allowed, setAllowed] = useState("");
  // The list the field was filled with: the field differs from it once edited.
  const filledWith = useRef("");

  const load = useCallback(async () => {
    const answer = await invoke<BotConfig>(kind.commands.config);
    setConfig(answer);
    filledWith.current = answer.allowed_users ?? "";
    setAllowed(filledWith.current);
  }, [kind]);
  useEffect(() => {
    load().catch(() => {});
  }, [load]);

  const save = useBusySubmit(async () => {
    try {
      // Another process may have changed the list since the field was filled;
      // unless the user edited the field, the list stored now is kept.
      const stored = await invoke<BotConfig>(kind.commands.config);
      const userIds = allowed === filledWith.current ? (stored.allowed_users ?? "") : allowed;
      if (token.trim() !== "") await invoke(kind.commands.token, { token: token.trim() });
      await invoke(kind.commands.allowedUsers, { userIds: userIds.trim() });
      await load();
      setToken("");
      toast({ title: kind.saved, status: "success", duration: 2000 });
    } catch (error) {
      toast({ title: kind.failed, description: errorText(error, String(error)), status: "error", duration: 3000 });
    }
  });

  const disconnect = async () => {
    try {
      await invoke(kind.commands.disconnect);
      await load();
      setToken("");
      toast({ title: kind.disconnected, status: "info", duration: 2000 });
    } catch (error) {
      toast({ title: "Failed to disconnect", description: errorText(error, String(error)), status: "error", duration: 3000 });
    }
  };

  return (
    <form className="settings-panel settings-panel--scroll" aria-label={kind.heading} onSubmit={save.onSubmit}>
      <h3 className="settings-heading">
        {kind.heading}
        {config && <ConnectionBadge config={config} />}
      </h3>
      <Field label="Bot Token:" hint={kind.tokenHint}>
        <input
          type="password"
          autoComplete="off"
          value={token}
          placeholder={config?.token_configured ? `Current: ${config.token_masked} — paste new to replace` : kind.tokenPlaceholder}
          onChange={(e) => setToken(e.target.value)}
        />
      </Field>
      <Field label="Allowed User IDs:" hint={kind.idsHint}>
        <input value={allowed} placeholder={kind.idsPlaceholder} onChange={(e) => setAllowed(e.target.value)} />
      </Field>
      <div className="settings-box">
        <strong>How it works:</strong>
        <p>{kind.explanation}</p>
        <p>
          Commands:{" "}
          {COMMANDS.map((c, i) => (
            <span key={c}>
              {i > 0 && " · "}
              <code>{c}</code>
            </span>
          ))}
        </p>
      </div>
      <div className="settings-panel__actions">
        {config?.token_configured && (
          <BusyButton className="button button--danger-outline" busyLabel="Disconnecting..." onClick={disconnect}>
            Disconnect
          </BusyButton>
        )}
        <button type="submit" className="button button--primary" disabled={save.busy} aria-busy={save.busy}>
          {save.busy ? "Saving..." : "Save"}
        </button>
      </div>
    </form>
  );
}

// A loop waiting for its first token counts as running on the native side; it
// is connected to nothing yet.
function ConnectionBadge({ config }: { config: BotConfig }) {
  if (config.bot_running && config.token_configured) return <span className="badge badge--green">connected</span>;
  if (config.token_configured) return <span className="badge badge--blue">token set</span>;
  return <span className="badge badge--grey">not configured</span>;
}
