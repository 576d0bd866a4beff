import { Icon } from "../ui/Icon";
import { Spinner } from "../ui/Spinner";

export function RunStatusIcon({ status }: { status: string }) {
  if (status === "completed") return <span className="status status--ok" aria-label="completed"><Icon name="check" size={16} /></span>;
  if (status === "running" || status === "executing") return <Spinner label={status} />;
  if (status === "failed" || status === "error") return <span className="status status--error" aria-label={status}><Icon name="cross" size={16} /></span>;
  if (status === "stopped") return <span className="status status--grey" aria-label="stopped"><Icon name="stop" size={16} /></span>;
  return <span className="status status--grey" aria-label={status}><Icon name="clock" size={16} /></span>;
}
