import { useState } from "react";
import type { ChatMessage } from "../chat/messages";
import { Modal } from "../ui/Modal";
import { useToast } from "../ui/Toasts";
import { Markdown } from "./Markdown";

function CollectedData({ text }: { text: string }) {
  const [open, setOpen] = useState(false);
  const toast = useToast();
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
      toast({ title: "Copied to clipboard", status: "success", duration: 1500 });
    } catch {
      toast({ title: "Failed to copy", status: "error", duration: 2000 });
    }
  };
  return (
    <>
      <button type="button" className="link-button" onClick={() => setOpen(true)}>
        Collected Data
      </button>
      {open && (
        <Modal
          title="Collected Data"
          onClose={() => setOpen(false)}
          footer={
            <>
              <button type="button" className="button" onClick={() => setOpen(false)}>
                Close
              </button>
              <button type="button" className="button button--primary" onClick={() => void copy()}>
                Copy to Clipboard
              </button>
            </>
          }
        >
          <pre className="collected-data">{text}</pre>
        </Modal>
      )}
    </>
  );
}

export function ReplyCard({ message }: { message: ChatMessage }) {
  const clipboard = message.metadata?.clipboardContent;
  return (
    <div className={`card card--reply card--${message.type}`}>
      <Markdown text={message.content} />
      {typeof clipboard === "string" && clipboard && <CollectedData text={clipboard} />}
    </div>
  );
}
