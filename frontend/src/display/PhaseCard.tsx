import type { ChatMessage } from "../chat/messages";

export function PhaseCard({ message }: { message: ChatMessage }) {
  const m = message.metadata ?? {};
  const steps = Array.isArray(m.steps) ? (m.steps as unknown[]).map(String) : [];
  return (
    <div className="card card--phase">
      <div className="card__title">
        <span className="badge badge--brand">PHASE {String(m.phaseNumber)}</span>
        <span>{String(m.phaseName ?? "")}</span>
      </div>
      {typeof m.goal === "string" && m.goal && (
        <section>
          <h4>Goal</h4>
          <p>{m.goal}</p>
        </section>
      )}
      <section>
        <h4>Plan · {steps.length} steps</h4>
        <ol>
          {steps.map((step, i) => (
            <li key={i}>{step}</li>
          ))}
        </ol>
      </section>
      {typeof m.nextPhaseHint === "string" && m.nextPhaseHint && <p className="card__hint">Next: {m.nextPhaseHint}</p>}
    </div>
  );
}
