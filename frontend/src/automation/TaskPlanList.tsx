import { useEffect, useRef } from "react";
import { Icon } from "../ui/Icon";
import { Menu } from "../ui/Menu";
import { useAutomationStore } from "./AutomationStore";
import { isArrow, nextIndex } from "./listKeys";
import { shortName } from "./types";
import { useEndMarker } from "./useEndMarker";

interface Props {
  onSelect(id: number): void;
  // Opens the schedule dialog for the plan, without a run.
  onSchedule(plan: { id: number; name: string }): void;
  onShare(id: number): void;
  onDelete(id: number): void;
}

export function TaskPlanList({ onSelect, onSchedule, onShare, onDelete }: Props) {
  const { automations, selectedAutomationId, hasMoreAutomations, isLoadingMoreAutomations, loadMoreAutomations } = useAutomationStore();
  const marker = useEndMarker<HTMLLIElement>(() => void loadMoreAutomations(), hasMoreAutomations && automations.length > 0, automations.length);
  const rows = useRef<HTMLUListElement>(null);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isArrow(event.key) || (event.target as HTMLElement)?.closest("textarea, input, [role=menu]")) return;
      event.preventDefault();
      const at = automations.findIndex((p) => p.id === selectedAutomationId);
      const next = automations[nextIndex(at, automations.length, event.key)];
      if (!next) return;
      onSelect(next.id);
      rows.current?.querySelector(`[data-plan="${next.id}"]`)?.scrollIntoView({ block: "nearest" });
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [automations, selectedAutomationId, onSelect]);

  if (automations.length === 0) return <p className="sidebar__empty">No tasks yet. Create one above!</p>;
  return (
    <ul ref={rows} className="sidebar__list" aria-label="Task plans">
      {automations.map((plan) => (
        <li key={plan.id} data-plan={plan.id} className={`sidebar__row ${plan.id === selectedAutomationId ? "sidebar__row--selected" : ""}`}>
          <button type="button" className="sidebar__row-main" aria-current={plan.id === selectedAutomationId} title={plan.name} onClick={() => onSelect(plan.id)}>
            {shortName(plan.name)}
          </button>
          <Menu label={`Options for ${plan.name}`} trigger={<Icon name="dots" size={16} />} items={[
              { label: "Schedule", onSelect: () => onSchedule(plan) },
              { label: "Share", onSelect: () => onShare(plan.id) },
              { label: "Delete", onSelect: () => onDelete(plan.id) },
            ]} />
        </li>
      ))}
      <li ref={marker} className="sidebar__end" aria-hidden="true">
        {isLoadingMoreAutomations && "Loading..."}
      </li>
    </ul>
  );
}
