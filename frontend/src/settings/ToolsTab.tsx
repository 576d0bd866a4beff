import { useEffect, useState } from "react";
import { invoke } from "../native/bridge";
import { BusyButton } from "../ui/BusyButton";

const PREFERRED = new Set(["claude", "openai"]);

// The workspace of a policy that names none.
const DEFAULT_WORKSPACE = "~/Vestrel";

interface TerminalPolicy {
  security_mode: string;
  // The workspace folder as the policy names it; null for the default one.
  default_cwd?: string | null;
  kernel_confinement: boolean;
  // Why commands cannot be confined here, in the backend's words.
  kernel_confinement_reason?: string | null;
  // Whether modes and times outside the workspace are held too, and why not.
  kernel_holds_metadata?: boolean;
  kernel_metadata_reason?: string | null;
  // Why the policy file is not believed: then every command asks (or, in Deny, none runs), no change
  // that could let more commands run is taken, and nothing is saved over it.
  policy_distrusted_reason?: string | null;
  // Why the last change to the policy is not in its file: it lasts only until Vestrel ends.
  unsaved_change_reason?: string | null;
}

// Which sentence about the boundary holds in the policy's mode. Only the modes
// that ask have one: Full mode runs commands as they are (the paragraph above
// says so), Deny runs none, and a mode this page does not know is promised
// nothing.
// Without a user namespace the kernel holds content but not modes, owners,
// times, attributes, ACLs and flags, nor keeps the program's own files unread.
function confinementNote({ security_mode, kernel_confinement, kernel_holds_metadata }: TerminalPolicy): "kernel" | "content" | "unconfined" | null {
  if (security_mode !== "Allowlist" && security_mode !== "AskAll") return null;
  if (!kernel_confinement) return "unconfined";
  return kernel_holds_metadata === false ? "content" : "kernel";
}

// The command-line tools the agent found on this machine.
export function ToolsTab() {
  const [tools, setTools] = useState<string[]>([]);
  // The terminal policy's mode and whether the kernel offers the boundary; unknown until answered.
  const [terminal, setTerminal] = useState<TerminalPolicy | null>(null);
  useEffect(() => {
    invoke<string[]>("get_detected_cli_tools").then(setTools, () => {});
    invoke<TerminalPolicy>("get_terminal_permissions").then(setTerminal, () => {});
  }, []);
  const note = terminal ? confinementNote(terminal) : null;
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
        files outside its workspace folder{terminal && <> (<code>{terminal.default_cwd ?? DEFAULT_WORKSPACE}</code>)</>}. In Full mode it runs every command that is not on the blocklist without asking you, wherever on this
        computer the command acts.
      </p>
      {terminal?.policy_distrusted_reason && (
        <p className="note" role="alert">
          {terminal.security_mode === "Deny" ? "The agent runs no command" : "The agent asks you before every command that is not on the blocklist"}, no change to the
          policy that could let more commands run is taken, and nothing is saved over the policy file: {terminal.policy_distrusted_reason}.
        </p>
      )}
      {terminal?.unsaved_change_reason && (
        <p className="note" role="alert">
          Changes to the terminal policy are not saved to its file, so they last only until Vestrel ends: {terminal.unsaved_change_reason}.
        </p>
      )}
      {note === "kernel" && (
        <p className="note">The commands it runs without asking are held to the workspace folder by the kernel: they cannot change anything outside it.</p>
      )}
      {note === "content" && (
        <p className="note" role="status">
          The commands it runs without asking are held to the workspace folder by the kernel, but only for the content of files: here
          {terminal?.kernel_metadata_reason ? ` (${terminal.kernel_metadata_reason})` : ""} the modes and times of files outside it are not held, and those commands
          can change them, and their owners (to your own groups), extended attributes, ACLs and flags, and they can read the program&apos;s own files.
        </p>
      )}
      {note === "unconfined" && (
        <p className="note" role="status">
          Commands run without confinement{terminal?.kernel_confinement_reason ? ` (${terminal.kernel_confinement_reason})` : ""}: the agent asks you first before the uses of a program it knows
          to change files or run other programs, wherever they point; any other program runs as your allowlist lets it.
        </p>
      )}
    </div>
  );
}
