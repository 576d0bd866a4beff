import { useAuth } from "../frame/useAuth";
import { NEEDS_ACCOUNT_SERVICE, NEEDS_RELAY } from "../native/deployment";
import type { RelayState } from "../relay/useRemoteRelay";
import { SwitchField } from "../ui/SwitchField";
import { useToast } from "../ui/Toasts";

export interface RemoteAccess {
  approved: boolean;
  setApproved(approved: boolean): void;
  relay: RelayState;
}

// Whether the web app may send tasks to this desktop.
export function RemoteTab({ remote, localInstall }: { remote: RemoteAccess; localInstall: boolean }) {
  const { identityUser } = useAuth();
  const toast = useToast();
  const change = (on: boolean) => {
    remote.setApproved(on);
    toast(
      on
        ? { title: "Remote access enabled", description: "The web app can now send tasks to this desktop agent.", status: "success", duration: 3000 }
        : { title: "Remote access disabled", description: "Remote commands from the web app will be ignored.", status: "info", duration: 3000 },
    );
  };
  // Without an account service or a relay the switch cannot do anything.
  const unavailable = localInstall ? NEEDS_ACCOUNT_SERVICE : remote.relay === "unconfigured" ? NEEDS_RELAY : null;
  const [tone, line] = localInstall
    ? ["grey", "Offline — no account service is configured"]
    : unavailable
      ? ["grey", "Offline — the relay is not configured"]
      : !remote.approved
      ? ["grey", "Offline — remote access disabled"]
      : remote.relay === "online"
        ? ["green", "Online — accepting remote commands"]
        : ["orange", "Connecting to relay..."];
  return (
    <div className="settings-panel">
      <h3 className="settings-heading">Remote Access</h3>
      <p>Allow the Vestrel web app to send tasks and monitor this desktop agent remotely. Both apps must be signed into the same Google account.</p>
      {unavailable && <p className="note">{unavailable}</p>}
      <SwitchField
        label="Allow remote access"
        note="When enabled, the web app can send tasks to this desktop agent"
        checked={remote.approved && !unavailable}
        disabled={unavailable !== null}
        onChange={change}
      />
      <div className="settings-status">
        <span className={`settings-dot settings-dot--${tone}`} aria-hidden="true" />
        {line}
      </div>
      {identityUser?.email && <p className="note">Account: {identityUser.email}</p>}
      <div className="settings-box">
        <strong>How it works:</strong>
        <p>1. Enable remote access above</p>
        <p>2. Open the Vestrel web app and sign in with the same Google account</p>
        <p>3. Click "Desktop" in the web app sidebar — it auto-discovers your agent</p>
        <p>4. Send tasks from anywhere — phone, laptop, any browser</p>
      </div>
    </div>
  );
}
