import { useState } from "react";
import { Field } from "../ui/Field";
import { Modal } from "../ui/Modal";
import "./recording.css";

interface Props {
  onStart(name: string, objective: string): void;
  onClose(): void;
}

export function NewRecordingDialog({ onStart, onClose }: Props) {
  const [name, setName] = useState("");
  const [objective, setObjective] = useState("");
  const [starting, setStarting] = useState(false);
  const blank = !name.trim() || !objective.trim();
  return (
    <Modal
      title="Create New Task"
      onClose={onClose}
      footer={
        <>
          <button type="button" className="button" onClick={onClose}>
            Cancel
          </button>
          <button
            type="button"
            className="button button--primary"
            disabled={blank || starting}
            aria-busy={starting}
            onClick={() => {
              setStarting(true);
              onStart(name, objective);
            }}
          >
            {starting ? "Starting..." : "Start Recording"}
          </button>
        </>
      }
    >
      <div className="recording-dialog">
        <p>Add details about your task to help Vestrel AI understand what you want to accomplish.</p>
        <Field label="Task Name" hint="Choose a meaningful name that describes the task">
          <input required placeholder="Enter a descriptive name (e.g., 'Export Monthly Sales Report')" value={name} onChange={(e) => setName(e.target.value)} />
        </Field>
        <Field label="Task Objective" hint="Example: 'Log into CRM, search customer records by date, export as CSV'">
          <textarea required rows={5} placeholder="Describe what you want to accomplish with this task..." value={objective} onChange={(e) => setObjective(e.target.value)} />
        </Field>
      </div>
    </Modal>
  );
}
