import { SECRET_MASK } from "../frame/settingsRecord";
import { Field } from "../ui/Field";
import { useToast } from "../ui/Toasts";
import { editSecret, OAUTH_PREFIX, oauthBadge } from "./secretField";

const SETUP_COMMAND = "claude setup-token";

// The Claude subscription token, with what its text looks like and how to get one.
export function SubscriptionToken({ token, onChange }: { token: string; onChange(token: string): void }) {
  const toast = useToast();
  const badge = oauthBadge(token, SECRET_MASK);
  const copy = () =>
    navigator.clipboard.writeText(SETUP_COMMAND).then(
      () => toast({ title: "Command copied", status: "success", duration: 1500 }),
      () => toast({ title: "Copy failed", description: "Couldn't write to clipboard. Copy manually.", status: "warning", duration: 2500 }),
    );
  return (
    <>
      <Field label="OAuth Token:">
        <input
          type="password"
          className="mono"
          autoComplete="off"
          placeholder={`${OAUTH_PREFIX}...`}
          value={token}
          onChange={(e) => onChange(editSecret(token, e.target.value.replace(/\s+/g, ""), SECRET_MASK))}
        />
      </Field>
      <div className="settings-badges" aria-live="polite">
        <span className={`badge badge--${badge.tone}`}>{badge.text}</span>
        {badge.length !== undefined && <span className="badge badge--outline">{badge.length} chars</span>}
      </div>
      <div className="settings-box">
        <strong>How to get your token:</strong>
        <p>
          1. Install the Claude CLI if you haven't already: <code>npm install -g @anthropic-ai/claude-code</code>
        </p>
        <p>2. Run this command in your terminal — it opens a browser, signs you in to your Claude Pro/Max account, and prints a token:</p>
        <div className="settings-box__command">
          <code>{SETUP_COMMAND}</code>
          <button type="button" className="button" onClick={() => void copy()}>
            Copy
          </button>
        </div>
        <p>
          3. Paste the resulting <code>{OAUTH_PREFIX}...</code> token above. Calls will bill against your Claude subscription instead of API credits.
        </p>
      </div>
    </>
  );
}
