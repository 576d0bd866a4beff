import { BusyButton } from "../ui/BusyButton";
import { Modal } from "../ui/Modal";
import type { SharedTask } from "./communityClient";
import { stepLine } from "./sharedTask";

// Another user's plan becomes one of the user's own only after its steps
// have been shown and the user agreed.
export function ImportConfirm({ task, steps, onImport, onClose }: { task: SharedTask; steps: unknown[]; onImport(): Promise<void>; onClose(): void }) {
  return (
    <Modal
      title={`Import "${task.automationName}"?`}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="button" onClick={onClose}>
            Cancel
          </button>
          <BusyButton className="button button--primary" busyLabel="Importing..." onClick={onImport}>
            Import Task
          </BusyButton>
        </>
      }
    >
      <p>These steps will be added to your tasks. Check them before you run the task.</p>
      <ol className="import-steps">
        {steps.map((step, i) => (
          <li key={i}>{stepLine(step)}</li>
        ))}
      </ol>
    </Modal>
  );
}
