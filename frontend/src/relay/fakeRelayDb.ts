import type { ChannelSpec, Match, RelayChannel, RelayDb, Row } from "./relayDb";

export interface SentMessage {
  channel: string;
  event: string;
  payload: Row;
}

interface FakeChannel extends RelayChannel {
  spec: ChannelSpec;
}

function matches(row: Row, match: Match): boolean {
  return Object.entries(match).every(([column, value]) => String(row[column]) === value);
}

// The hosted database in memory: tables of rows, channels that hear inserts
// while `socketUp`, and a record of every broadcast. `refuse` makes writes to
// a table change nothing, as the service does for a row its rules deny.
export class FakeRelayDb implements RelayDb {
  readonly tables = new Map<string, Row[]>();
  readonly sent: SentMessage[] = [];
  readonly channels: FakeChannel[] = [];
  readonly refuse = new Set<string>();
  socketUp = true;
  failUpserts = false;

  rows(table: string): Row[] {
    let rows = this.tables.get(table);
    if (!rows) {
      rows = [];
      this.tables.set(table, rows);
    }
    return rows;
  }

  row(table: string, match: Match): Row | undefined {
    return this.rows(table).find((row) => matches(row, match));
  }

  // A row written by the web app: stored, and heard by the channels listening.
  insert(table: string, row: Row): void {
    this.rows(table).push({ ...row });
    this.announce(table, row);
  }

  // An insert event alone, as a late or repeated socket message.
  announce(table: string, row: Row): void {
    if (!this.socketUp) return;
    for (const channel of this.channels) {
      const [column, value] = channel.spec.inserts.filter.split("=eq.");
      if (channel.spec.inserts.table === table && String(row[column]) === value) channel.spec.onInsert({ ...row });
    }
  }

  async upsert(table: string, row: Row, onConflict: string): Promise<void> {
    if (this.failUpserts) throw new Error("permission denied for table " + table);
    const existing = this.row(table, { [onConflict]: String(row[onConflict]) });
    if (existing) Object.assign(existing, row);
    else this.rows(table).push({ ...row });
  }

  async update(table: string, values: Row, match: Match): Promise<Row[]> {
    if (this.refuse.has(table)) return [];
    const changed = this.rows(table).filter((row) => matches(row, match));
    for (const row of changed) Object.assign(row, values);
    return changed.map((row) => ({ ...row }));
  }

  async select(table: string, match: Match, orderBy: string): Promise<Row[]> {
    return this.rows(table)
      .filter((row) => matches(row, match))
      .sort((a, b) => String(a[orderBy]).localeCompare(String(b[orderBy])))
      .map((row) => ({ ...row }));
  }

  subscribe(spec: ChannelSpec): RelayChannel {
    const channel: FakeChannel = {
      spec,
      send: (event, payload) => void this.sent.push({ channel: spec.name, event, payload }),
    };
    this.channels.push(channel);
    spec.onStatus(this.socketUp ? "SUBSCRIBED" : "CHANNEL_ERROR");
    return channel;
  }

  async removeChannel(channel: RelayChannel): Promise<void> {
    this.channels.splice(this.channels.indexOf(channel as FakeChannel), 1);
  }

  // The event types broadcast so far, in order.
  eventTypes(): string[] {
    return this.sent.map((message) => String(message.payload.event_type));
  }
}
