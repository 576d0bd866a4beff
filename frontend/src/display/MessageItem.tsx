import { useState } from "react";
import type { DisplayItem } from "../chat/grouping";
import type { ChatMessage } from "../chat/messages";
import { CloudTakeoverCard } from "../cloud/CloudTakeoverCard";
import { DelegationCard } from "../cloud/DelegationCard";
import { PhaseCard } from "./PhaseCard";
import { PlanningCard } from "./PlanningCard";
import { QuestionCard } from "./QuestionCard";
import { ReplyCard } from "./ReplyCard";
import { StepCard } from "./StepCard";
import { TakeoverCard } from "./TakeoverCard";

export interface CardActions {
  answerClarification(message: ChatMessage, answer: string): Promise<boolean>;
  completeTakeover(): Promise<void>;
}

function Card({ message, latest, actions }: { message: ChatMessage; latest: boolean; actions: CardActions }) {
  switch (message.type) {
    case "user_prompt":
    case "clarification_response":
      return <div className="bubble">{message.content}</div>;
    case "planning":
      return <PlanningCard agentMode={message.metadata?.agentMode === true} />;
    case "phase_plan":
      return <PhaseCard message={message} />;
    case "execution_step":
      return <StepCard message={message} />;
    case "clarification_ask":
      return <QuestionCard message={message} latest={latest} onAnswer={(answer) => actions.answerClarification(message, answer)} />;
    case "takeover_request":
      return <TakeoverCard message={message} latest={latest} onComplete={actions.completeTakeover} />;
    case "delegation":
      return <DelegationCard message={message} />;
    case "delegation_takeover":
      return <CloudTakeoverCard message={message} latest={latest} />;
    case "quick_reply":
    case "completion":
    case "error":
      return <ReplyCard message={message} />;
    default:
      return <div className="pill">{message.content}</div>;
  }
}

function StepsGroup({ messages }: { messages: ChatMessage[] }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="steps-group">
      <button type="button" className="steps-group__toggle" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        {messages.length} steps executed
      </button>
      {open &&
        messages.map((m) => (m.type === "phase_plan" ? <PhaseCard key={m.id} message={m} /> : <StepCard key={m.id} message={m} />))}
    </div>
  );
}

export function MessageItem({ item, latest, actions }: { item: DisplayItem; latest: boolean; actions: CardActions }) {
  if (item.kind === "steps") return <StepsGroup messages={item.messages} />;
  const { message } = item;
  return (
    <div className={`message message--${message.role} message--${message.type}`} data-type={message.type}>
      <Card message={message} latest={latest} actions={actions} />
    </div>
  );
}
