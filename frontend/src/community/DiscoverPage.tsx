import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../native/errorText";
import { Icon } from "../ui/Icon";
import { Menu } from "../ui/Menu";
import { Spinner } from "../ui/Spinner";
import { useToast } from "../ui/Toasts";
import { communityToken, type OwnerFilter, type SharedTask, type SortOrder } from "./communityClient";
import { CommunityTaskDetails } from "./CommunityTaskDetails";
import { CommunityUnavailable } from "./CommunityUnavailable";
import { ImportConfirm } from "./ImportConfirm";
import { averageRating, DISCOVER_CATEGORIES, matchesSearch, PAGE_SIZE, planSteps } from "./sharedTask";
import { importSharedTask, useCommunityClient } from "./useCommunity";
import "./community.css";

const SORTS: [SortOrder, string][] = [
  ["popular", "Most Popular"],
  ["top-rated", "Top Rated"],
  ["recent", "Most Recent"],
];

interface Listing {
  tasks: SharedTask[];
  offset: number;
  hasMore: boolean;
}

function TaskCard({ task, onView, onImport, onDelete }: { task: SharedTask; onView(): void; onImport(): void; onDelete(): void }) {
  return (
    <article className="task-card" data-task={task.id}>
      <div className="task-card__badges">
        <span className="badge badge--blue">{task.category || "general"}</span>
        {task.visibility !== "public" && <span className="badge badge--grey">Private</span>}
      </div>
      <h3 className="task-card__name">{task.automationName}</h3>
      <p className="task-card__objective">{task.objective}</p>
      <div className="task-card__meta">
        <span className="task-card__avatar" aria-hidden="true">{(task.shareName || "?").slice(0, 1).toUpperCase()}</span>
        <span>{task.shareName}</span>
        <span className="task-card__rating">
          <Icon name="star" size={14} /> {averageRating(task).toFixed(1)} ({task.totalRatings ?? 0})
        </span>
        <span title="Uses">
          <Icon name="download" size={14} /> {task.totalUses ?? 0}
        </span>
      </div>
      <div className="task-card__footer">
        <button type="button" className="button" onClick={onView}>
          View Details
        </button>
        {task.isOwner ? (
          <button type="button" className="icon-button icon-button--danger" aria-label="Delete shared task" title="Delete shared task" onClick={onDelete}>
            <Icon name="trash" size={16} />
          </button>
        ) : (
          <button type="button" className="icon-button" aria-label="Import this task" title="Import this task" onClick={onImport}>
            <Icon name="download" size={16} />
          </button>
        )}
      </div>
    </article>
  );
}

export function DiscoverPage({ onBack }: { onBack(): void }) {
  const client = useCommunityClient();
  const toast = useToast();
  const signedIn = communityToken() !== null;
  const [filter, setFilter] = useState<OwnerFilter>("all");
  const [category, setCategory] = useState("all");
  const [sort, setSort] = useState<SortOrder>("popular");
  const [search, setSearch] = useState("");
  const [listing, setListing] = useState<Listing>({ tasks: [], offset: 0, hasMore: false });
  const [loading, setLoading] = useState<"first" | "more" | null>("first");
  const [details, setDetails] = useState<SharedTask | null>(null);
  const [importing, setImporting] = useState<{ task: SharedTask; steps: unknown[] } | null>(null);
  // Answers to an older filter are dropped.
  const generation = useRef(0);
  const busy = useRef(false);

  const loadPage = useCallback(
    async (from: Listing) => {
      if (!client?.configured || (busy.current && from.offset > 0)) return;
      const mine = ++generation.current;
      busy.current = true;
      setLoading(from.offset === 0 ? "first" : "more");
      try {
        const page = await client.listAutomations(filter, category, sort, PAGE_SIZE, from.offset);
        const tasks = Array.isArray(page) ? page : [];
        if (mine === generation.current) setListing({ tasks: [...from.tasks, ...tasks], offset: from.offset + PAGE_SIZE, hasMore: tasks.length === PAGE_SIZE });
      } catch (error) {
        if (mine === generation.current) toast({ title: "Failed to load tasks", description: errorText(error), status: "error", duration: 5000 });
      }
      if (mine === generation.current) {
        busy.current = false;
        setLoading(null);
      }
    },
    [client, filter, category, sort, toast],
  );

  const reload = useCallback(() => {
    const empty = { tasks: [], offset: 0, hasMore: false };
    setListing(empty);
    void loadPage(empty);
  }, [loadPage]);
  useEffect(reload, [reload]);
  const loadMore = () => listing.hasMore && void loadPage(listing);

  const askImport = (task: SharedTask) => {
    try {
      setImporting({ task, steps: planSteps(task) });
    } catch (error) {
      toast({ title: "Failed to import automation", description: errorText(error), status: "error", duration: 5000 });
    }
  };
  const runImport = async (task: SharedTask) => {
    try {
      await importSharedTask(task);
      toast({ title: "Task imported successfully", description: `"${task.automationName}" has been added to your tasks`, status: "success", duration: 5000 });
      setImporting(null);
      setDetails(null);
    } catch (error) {
      toast({ title: "Failed to import automation", description: errorText(error), status: "error", duration: 5000 });
    }
  };
  const remove = async (task: SharedTask) => {
    if (!client) return;
    try {
      await client.deleteAutomation(task.id);
      setDetails((shown) => (shown?.id === task.id ? null : shown));
      toast({ title: "Task deleted", description: "Your shared task has been removed", status: "success", duration: 3000 });
      reload();
    } catch (error) {
      toast({ title: "Failed to delete", description: errorText(error), status: "error", duration: 5000 });
    }
  };

  const shown = listing.tasks.filter((t) => matchesSearch(t, search));
  const owners: [OwnerFilter, string][] = [["all", "All Tasks"], ["public", "Public Only"], ...(signedIn ? [["mine", "My Shared"] as [OwnerFilter, string]] : [])];

  return (
    <div
      className="discover"
      onScroll={(e) => {
        const el = e.currentTarget;
        if (el.scrollTop + el.clientHeight >= el.scrollHeight * 0.8) loadMore();
      }}
    >
      <header className="discover__header">
        <button type="button" className="icon-button" aria-label="Back to Dashboard" title="Back to Dashboard" onClick={onBack}>
          <Icon name="chevronLeft" />
        </button>
        <div>
          <h1>Discover Tasks</h1>
          <p>Explore, import, and remix tasks created by the community.</p>
        </div>
        <input className="discover__search" type="search" aria-label="Search tasks" placeholder="Search tasks by name, objective, or author..." value={search} onChange={(e) => setSearch(e.target.value)} />
      </header>
      <div className="discover__controls">
        <div className="chips" role="group" aria-label="Category">
          {[["all", "All"], ...DISCOVER_CATEGORIES.map((c) => [c.toLowerCase(), c])].map(([value, label]) => (
            <button key={value} type="button" className={`chip chip--button ${category === value ? "chip--active" : ""}`} aria-pressed={category === value} onClick={() => setCategory(value)}>
              {label}
            </button>
          ))}
        </div>
        <Menu label="Sort" trigger={<span className="button">{SORTS.find(([v]) => v === sort)?.[1]}</span>} items={SORTS.map(([value, label]) => ({ label, onSelect: () => setSort(value) }))} />
        <Menu label="Owner" trigger={<span className="button">{owners.find(([v]) => v === filter)?.[1] ?? "All Tasks"}</span>} items={owners.map(([value, label]) => ({ label, onSelect: () => setFilter(value) }))} />
      </div>
      {client && !client.configured ? (
        <CommunityUnavailable reason="This installation has no community service configured, so there are no shared tasks to show." />
      ) : loading === "first" ? (
        <Spinner label="Loading tasks" />
      ) : shown.length === 0 ? (
        <div className="discover__empty">
          <p>No tasks found</p>
          <p>Try adjusting your search or filters</p>
        </div>
      ) : (
        <div className="discover__grid">
          {shown.map((task) => (
            <TaskCard key={task.id} task={task} onView={() => setDetails(task)} onImport={() => askImport(task)} onDelete={() => void remove(task)} />
          ))}
        </div>
      )}
      {listing.hasMore && loading !== "first" && (
        <button type="button" className="button discover__more" disabled={loading === "more"} aria-busy={loading === "more"} onClick={loadMore}>
          {loading === "more" ? "Loading..." : "Load More Tasks"}
        </button>
      )}
      {details && client && (
        <CommunityTaskDetails task={details} client={client} signedIn={signedIn} onClose={() => setDetails(null)} onImport={askImport} onDelete={(task) => void remove(task)} />
      )}
      {importing && <ImportConfirm task={importing.task} steps={importing.steps} onImport={() => runImport(importing.task)} onClose={() => setImporting(null)} />}
    </div>
  );
}
