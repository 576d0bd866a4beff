// The relay's only way to the hosted realtime database: rows of a few tables,
// matched by equality, and one channel per user. The product speaks through
// the service's own client (supabaseRelayDb.ts); tests through a fake.

export type Row = Record<string, unknown>;

// Column = value conditions, all of which must hold.
export type Match = Record<string, string>;

export interface RelayChannel {
  // A broadcast on the channel; not delivered back to this page.
  send(event: string, payload: Row): void;
}

export interface ChannelSpec {
  name: string;
  // Rows inserted into `table` that pass `filter` ("column=eq.value").
  inserts: { table: string; filter: string };
  onInsert(row: Row): void;
  // "SUBSCRIBED", "CHANNEL_ERROR", "TIMED_OUT" or "CLOSED".
  onStatus(status: string): void;
}

export interface RelayDb {
  // Rejects when the service refuses the row.
  upsert(table: string, row: Row, onConflict: string): Promise<void>;
  // Answers the rows changed: none when nothing matched or the service
  // refused the write silently.
  update(table: string, values: Row, match: Match): Promise<Row[]>;
  select(table: string, match: Match, orderBy: string): Promise<Row[]>;
  subscribe(spec: ChannelSpec): RelayChannel;
  removeChannel(channel: RelayChannel): Promise<void>;
}

export const AGENTS = "desktop_agents";
export const COMMANDS = "remote_commands";
