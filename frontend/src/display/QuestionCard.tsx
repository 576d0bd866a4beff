import { useState } from "react";
import type { ChatMessage } from "../chat/messages";
import { CountdownBar } from "./CountdownBar";

export function QuestionCard({ message, latest, onAnswer }: { message: ChatMessage; latest: boolean; onAnswer: (answer: string) => Promise<boolean> }) {
  const m = message.metadata ?? {};
  const [answer, setAnswer] = useState("");
  const [busy, setBusy] = useState(false);
  const open = latest && m.responded !== true;
  const send = async () => {
    if (!answer.trim() || busy) return;
    setBusy(true);
    const delivered = await onAnswer(answer);
    setBusy(false);
    if (delivered) setAnswer("");
  };
  return (
    <div className="card card--question">
      <div className="card__label">Clarifying question</div>
      <p className="card__text">{String(m.question ?? message.content)}</p>
      {typeof m.reasoning === "string" && m.reasoning && <p className="card__reasoning">{m.reasoning}</p>}
      {open && (
        <>
          <div className="card__answer">
            <textarea
              aria-label="Your answer"
              placeholder="Type your answer..."
              value={answer}
              rows={1}
              onChange={(e) => setAnswer(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter" && !e.shiftKey) {
                  e.preventDefault();
                  void send();
                }
              }}
            />
            <button type="button" className="button button--primary" disabled={!answer.trim() || busy} onClick={() => void send()}>
              Send
            </button>
          </div>
          {m.preTaskClarification !== true && <CountdownBar total={120} warnAfter={90} />}
        </>
      )}
    </div>
  );
}
