import { createClient, type RealtimeChannel, type SupabaseClient } from "@supabase/supabase-js";
import type { RelayChannel, RelayDb, Row } from "./relayDb";

let client: { url: string; key: string; db: SupabaseClient } | null = null;

// One client per page. The relay does not sign in to the database, so the
// client keeps no session of its own.
function clientFor(url: string, key: string): SupabaseClient {
  if (client?.url !== url || client.key !== key) {
    const db = createClient(url, key, { auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false } });
    client = { url, key, db };
  }
  return client.db;
}

function failed(error: { message: string } | null): void {
  if (error) throw new Error(error.message);
}

// The hosted database through the service's own client.
export function openRelayDb(url: string, anonKey: string): RelayDb {
  const db = clientFor(url, anonKey);
  const channels = new WeakMap<RelayChannel, RealtimeChannel>();
  return {
    async upsert(table, row, onConflict) {
      failed((await db.from(table).upsert(row, { onConflict })).error);
    },
    async update(table, values, match) {
      const { data, error } = await db.from(table).update(values).match(match).select();
      failed(error);
      return (data ?? []) as Row[];
    },
    async select(table, match, orderBy) {
      const { data, error } = await db.from(table).select("*").match(match).order(orderBy, { ascending: true });
      failed(error);
      return (data ?? []) as Row[];
    },
    subscribe(spec) {
      const channel = db
        .channel(spec.name, { config: { broadcast: { self: false } } })
        .on("postgres_changes", { event: "INSERT", schema: "public", table: spec.inserts.table, filter: spec.inserts.filter }, (change) =>
          spec.onInsert(change.new as Row),
        )
        .subscribe((status) => spec.onStatus(status));
      // Over the socket once joined, else through the service's REST endpoint.
      const handle: RelayChannel = {
        send: (event, payload) => {
          const sent = channel.state === "joined" ? channel.send({ type: "broadcast", event, payload }) : channel.httpSend(event, payload);
          sent.catch(() => {});
        },
      };
      channels.set(handle, channel);
      return handle;
    },
    async removeChannel(handle) {
      const channel = channels.get(handle);
      if (channel) await db.removeChannel(channel);
    },
  };
}
