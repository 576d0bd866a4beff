import { useCallback, useEffect, useRef, useState } from "react";
import { RunStatusIcon } from "../display/RunStatusIcon";
import { invoke } from "../native/bridge";
import { errorText } from "../native/errorText";
import { useRunChanged } from "../native/useRunChanged";
import { Icon } from "../ui/Icon";
import { Menu } from "../ui/Menu";
import { useToast } from "../ui/Toasts";
import { useAutomationStore } from "./AutomationStore";
import { filterHistory, runName } from "./historyFilter";
import { isArrow, nextIndex } from "./listKeys";
import { PAGE_SIZE, shortName, type Page, type RunRecord } from "./types";
import { useEndMarker } from "./useEndMarker";

interface Props {
  search: string;
  scheduledOnly: boolean;
  scheduled: ReadonlySet<number>;
  // The run open in the chat, as stored now: its row shows that status, which
  // is read again more often than the list.
  openRun: RunRecord | null;
  onOpen(record: RunRecord): void;
}

function isRunPage(value: unknown): value is Page<RunRecord> {
  return !!value && typeof value === "object" && Array.isArray((value as Page<RunRecord>).data);
}

export function RunHistoryList({ search, scheduledOnly, scheduled, openRun, onOpen }: Props) {
  const openRunId = openRun?.run.id ?? null;
  const { automations } = useAutomationStore();
  const toast = useToast();
  const [runs, setRuns] = useState<RunRecord[]>([]);
  const [total, setTotal] = useState(0);
  const [status, setStatus] = useState<"loading" | "failed" | "ready">("loading");
  const [failure, setFailure] = useState("");
  const loadingMore = useRef(false);
  const rows = useRef<HTMLUListElement>(null);

  // A run's end sends several events: only the newest reload's answer is kept.
  const latestReload = useRef(0);
  const reload = useCallback(async () => {
    const asked = ++latestReload.current;
    try {
      const page = await invoke("get_execution_history_paginated", { limit: PAGE_SIZE, offset: 0 });
      if (asked !== latestReload.current) return;
      if (!isRunPage(page)) throw "unexpected answer shape";
      setRuns(page.data);
      setTotal(page.total);
      setStatus("ready");
    } catch (error) {
      if (asked !== latestReload.current) return;
      console.error("Error fetching execution history:", error);
      setFailure(errorText(error));
      setStatus("failed");
    }
  }, []);

  const loadMore = async () => {
    if (loadingMore.current) return;
    loadingMore.current = true;
    try {
      const page = await invoke("get_execution_history_paginated", { limit: PAGE_SIZE, offset: runs.length });
      if (isRunPage(page)) {
        setRuns((loaded) => [...loaded, ...page.data]);
        setTotal(page.total);
      }
    } catch (error) {
      console.error("Error fetching execution history:", error);
    } finally {
      loadingMore.current = false;
    }
  };

  useEffect(() => {
    void reload();
  }, [reload]);
  useRunChanged(() => void reload());

  const planName = (id: number) => automations.find((p) => p.id === id)?.name;
  const shown = filterHistory(runs, search, scheduledOnly, scheduled, planName);
  const marker = useEndMarker<HTMLLIElement>(() => void loadMore(), status === "ready" && runs.length < total, runs.length);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isArrow(event.key) || (event.target as HTMLElement)?.closest("textarea, input, [role=menu]")) return;
      event.preventDefault();
      const at = shown.findIndex((r) => r.run.id === openRunId);
      const next = shown[nextIndex(at, shown.length, event.key)];
      if (!next) return;
      onOpen(next);
      rows.current?.querySelector(`[data-run="${next.run.id}"]`)?.scrollIntoView({ block: "nearest" });
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [shown, openRunId, onOpen]);

  const remove = async (runId: number) => {
    try {
      await invoke("delete_execution_run", { runId });
      setRuns((loaded) => loaded.filter((r) => r.run.id !== runId));
      setTotal((t) => Math.max(0, t - 1));
      toast({ title: "Execution deleted", status: "success", duration: 2000 });
    } catch (error) {
      toast({ title: "Failed to delete execution", description: errorText(error), status: "error", duration: 3000 });
    }
  };

  if (status === "loading") return <p className="sidebar__empty" role="status">Loading execution history...</p>;
  if (status === "failed") {
    return (
      <p className="sidebar__empty">
        Failed to load execution history
        <small className="sidebar__detail">{failure}</small>
      </p>
    );
  }
  if (runs.length === 0) return <p className="sidebar__empty">No execution history available</p>;
  if (shown.length === 0) return <p className="sidebar__empty">No matching history found</p>;
  return (
    <ul ref={rows} className="sidebar__list" aria-label="Task history">
      {shown.map((record) => {
        const name = runName(record, planName);
        const open = record.run.id === openRunId;
        return (
          <li key={record.run.id} data-run={record.run.id} className={`sidebar__row ${open ? "sidebar__row--selected" : ""}`}>
            <button type="button" className="sidebar__row-main" aria-current={open} title={name} onClick={() => onOpen(record)}>
              <RunStatusIcon status={open && openRun ? openRun.run.status : record.run.status} />
              <span>{shortName(name)}</span>
            </button>
            <Menu label={`Options for ${name}`} trigger={<Icon name="dots" size={16} />} items={[{ label: "Delete", onSelect: () => void remove(record.run.id) }]} />
          </li>
        );
      })}
      <li ref={marker} className="sidebar__end" aria-hidden="true" />
    </ul>
  );
}
