import { useEffect, useRef, useState } from "react";
import { invoke } from "../native/bridge";
import { Modal } from "../ui/Modal";
import { Spinner } from "../ui/Spinner";
import "./status.css";

const CHECK_EVERY_MS = 1000;

// Keyboard monitoring is started once in the page's life, however often the
// guard mounts.
let monitoringStarted = false;

function startMonitoringOnce() {
  if (monitoringStarted) return;
  monitoringStarted = true;
  invoke("start_keyboard_monitoring").catch((error) => console.error("Failed to start keyboard monitoring:", error));
}

interface Props {
  // In modal form a missing permission opens the setup dialog.
  modal: boolean;
  onGranted?(): void;
}

// Asks every second whether the desktop layer may read and act on the
// screen. A check that fails counts as not granted but opens nothing.
export function AccessibilityGuard({ modal, onGranted }: Props) {
  const [granted, setGranted] = useState<boolean | null>(null);
  const [open, setOpen] = useState(false);
  const granting = useRef(onGranted);
  granting.current = onGranted;

  useEffect(() => {
    let live = true;
    const check = async () => {
      try {
        const answer = (await invoke<boolean>("check_accessibility_permissions")) === true;
        if (!live) return;
        setGranted(answer);
        if (answer) {
          startMonitoringOnce();
          setOpen(false);
          granting.current?.();
        } else if (modal) {
          setOpen(true);
        }
      } catch (error) {
        console.error("Failed to check accessibility permissions:", error);
        if (live) setGranted(false);
      }
    };
    void check();
    const timer = setInterval(() => void check(), CHECK_EVERY_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [modal]);

  if (granted === null) {
    return (
      <div className="guard-checking" role="status">
        <Spinner /> Checking accessibility permissions...
      </div>
    );
  }
  if (granted || !open) return null;
  return (
    <Modal
      title="Setup Required"
      dismissible={false}
      onClose={() => setOpen(false)}
      footer={
        <button type="button" className="button" onClick={() => setOpen(false)}>
          I'll do this later
        </button>
      }
    >
      <div className="guard">
        <div className="guard__warning" role="alert">
          <strong>Accessibility Permission Required</strong>
          <p>Vestrel needs accessibility permissions to execute tasks on your computer — from browser to Excel.</p>
        </div>
        <div className="guard__why">
          <strong>Why do we need this permission?</strong>
          <p>This permission allows Vestrel to:</p>
          <ul>
            <li>Execute tasks across desktop apps, browser, and CLI</li>
            <li>Interact with buttons, text fields, and other UI elements</li>
            <li>Capture keyboard shortcuts for accurate typing</li>
          </ul>
        </div>
        <button
          type="button"
          className="button button--primary"
          onClick={() => void invoke("prompt_for_accessibility_permissions").catch((error) => console.error("Failed to request accessibility permissions:", error))}
        >
          Grant Accessibility Permission
        </button>
        <p className="guard__note">After clicking, you'll see a system dialog. Enable Vestrel in Settings → Accessibility → Assistive Technologies</p>
        <div className="guard__waiting">
          <Spinner />
          <div>
            <strong>Waiting for permission...</strong>
            <p>This message will disappear automatically once you grant the permission.</p>
          </div>
        </div>
      </div>
    </Modal>
  );
}
