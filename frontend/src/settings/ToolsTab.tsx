import { useEffect, useState } from "react";
import { invoke } from "../native/bridge";
import { BusyButton } from "../ui/BusyButton";

const PREFERRED = new Set(["claude", "openai"]);

// The command-line tools the agent found on this machine.
export function ToolsTab() {
  const [tools, setTools] = useState<string[]>([]);
  // Whether the kernel holds what runs without asking to the workspace; unknown until answered.
  const [confined, setConfined] = useState<boolean | null>(null);
  // Why it does not, in the backend's words.
  const [unconfinedReason, setUnconfinedReason] = useState<string | null>(null);
  useEffect(() => {
    invoke<string[]>("get_detected_cli_tools").then(setTools, () => {});
    invoke<{ kernel_confinement: boolean; kernel_confinement_reason?: string | null }>("get_terminal_permissions").then((p) => {
      setConfined(p.kernel_confinement);
      setUnconfinedReason(p.kernel_confinement_reason ?? null);
    }, () => {});
  }, []);
  const refresh = () => invoke<string[]>("refresh_cli_probe").then(setTools, () => {});
  return (
    <div className="settings-panel settings-panel--scroll">
      <h3 className="settings-heading">
        Detected CLI Tools
        <BusyButton busyLabel="Refreshing..." onClick={refresh}>
          Refresh
        </BusyButton>
      </h3>
      <p className="note">
        Tools confirmed available on this machine. The agent prefers these over UI automation — if <code>claude</code> or <code>openai</code> is listed, it will use them for code and
        analysis tasks instead of opening apps.
      </p>
      {tools.length === 0 ? (
        <p>No tools detected yet — app may still be loading.</p>
      ) : (
        <ul className="settings-badges" aria-label="Detected tools">
          {tools.map((tool) => (
            <li key={tool} className={`badge mono badge--${PREFERRED.has(tool) ? "purple" : "green"}`}>
              {tool}
            </li>
          ))}
        </ul>
      )}
      <h3 className="settings-heading">Terminal Commands</h3>
      <p className="note">
        In the default mode (Allowlist) the agent runs allowed commands on its own and asks you first before anything else, including any command that would change
        files outside its workspace folder (<code>~/Vestrel</code>). In Full mode it runs every command that is not on the blocklist without asking you, wherever on this
        computer the command acts.
      </p>
      {confined === true && (
        <p className="note">The commands it runs without asking are held to the workspace folder by the kernel: they cannot change anything outside it.</p>
      )}
      {confined === false && (
        <p className="note" role="status">
          Commands run without confinement{unconfinedReason ? ` (${unconfinedReason})` : ""}: the agent asks you first before any command that changes files or runs
          other programs, wherever it points.
        </p>
      )}
    </div>
  );
}
