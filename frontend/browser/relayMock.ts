import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { WebSocketServer, type RawData, type WebSocket } from "ws";

export type Row = Record<string, unknown>;

export interface Broadcast {
  topic: string;
  event: string;
  payload: Row;
}

interface Binding {
  id: number;
  event: string;
  schema: string;
  table: string;
  filter?: string;
}

interface Joined {
  socket: WebSocket;
  topic: string;
  bindings: Binding[];
}

type Message = [string | null, string | null, string, string, Row];

// A loopback stand-in for the relay's hosted database, speaking what the
// service's web client sends: REST rows under /rest/v1/<table> with PostgREST
// filters ("column=eq.value", "order=column.asc", "on_conflict=column") and
// the Prefer header deciding what a write answers; the realtime socket
// /realtime/v1/websocket with JSON array frames [join_ref, ref, topic, event,
// payload], the join reply naming the server's ids of the postgres-changes
// bindings, INSERT changes pushed to joined channels, and broadcasts in the
// client's binary push frame (or over REST while it is not joined).
export class RelayMock {
  readonly tables = new Map<string, Row[]>();
  readonly broadcasts: Broadcast[] = [];
  readonly requests: string[] = [];
  // While false, socket upgrades are refused.
  socketUp = true;
  origin = "";
  private readonly channels: Joined[] = [];
  private nextBinding = 1;
  private readonly sockets = new WebSocketServer({ noServer: true });
  private readonly server = createServer((request, response) => void this.serve(request, response));

  async start(): Promise<this> {
    this.server.on("upgrade", (request, socket, head) => {
      if (!this.socketUp || !request.url?.startsWith("/realtime/v1/websocket")) return void socket.destroy();
      this.sockets.handleUpgrade(request, socket, head, (ws) => this.accept(ws));
    });
    await new Promise<void>((resolve) => this.server.listen(0, "127.0.0.1", resolve));
    this.origin = `http://127.0.0.1:${(this.server.address() as AddressInfo).port}`;
    return this;
  }

  async close(): Promise<void> {
    for (const client of this.sockets.clients) client.terminate();
    this.server.closeAllConnections();
    await new Promise((resolve) => this.server.close(resolve));
  }

  rows(table: string): Row[] {
    let rows = this.tables.get(table);
    if (!rows) this.tables.set(table, (rows = []));
    return rows;
  }

  joinedTopics(): string[] {
    return this.channels.map((channel) => channel.topic);
  }

  // A row written by the web app: stored, and pushed to the channels listening.
  insert(table: string, row: Row): void {
    this.rows(table).push({ ...row });
    for (const channel of this.channels) {
      const ids = channel.bindings.filter((b) => b.table === table && (b.event === "INSERT" || b.event === "*") && passes(row, b.filter)).map((b) => b.id);
      if (ids.length === 0) continue;
      const columns = Object.entries(row).map(([name, value]) => ({ name, type: value !== null && typeof value === "object" ? "jsonb" : "text" }));
      const data = { schema: "public", table, commit_timestamp: new Date().toISOString(), type: "INSERT", record: row, columns, errors: null };
      send(channel.socket, [null, null, channel.topic, "postgres_changes", { ids, data }]);
    }
  }

  private accept(socket: WebSocket): void {
    socket.on("message", (raw, binary) => (binary ? this.binaryPush(raw) : this.textPush(socket, raw.toString())));
    socket.on("close", () => {
      for (let i = this.channels.length - 1; i >= 0; i--) if (this.channels[i].socket === socket) this.channels.splice(i, 1);
    });
  }

  private textPush(socket: WebSocket, text: string): void {
    const [joinRef, ref, topic, event, payload] = JSON.parse(text) as Message;
    let response: Row = {};
    if (event === "phx_join") {
      const config = (payload.config ?? {}) as { postgres_changes?: Omit<Binding, "id">[] };
      const bindings = (config.postgres_changes ?? []).map((binding) => ({ ...binding, id: this.nextBinding++ }));
      this.channels.push({ socket, topic, bindings });
      response = { postgres_changes: bindings };
    } else if (event === "phx_leave") {
      const at = this.channels.findIndex((channel) => channel.socket === socket && channel.topic === topic);
      if (at >= 0) this.channels.splice(at, 1);
    } else if (event === "broadcast") {
      this.broadcasts.push({ topic, event: String(payload.event), payload: payload.payload as Row });
    }
    send(socket, [joinRef, ref, topic, "phx_reply", { status: "ok", response }]);
  }

  // kind 3, then the lengths of join_ref, ref, topic, event and metadata, the
  // payload's encoding (1: JSON), those texts, and the payload.
  private binaryPush(raw: RawData): void {
    const bytes = Buffer.isBuffer(raw) ? raw : Buffer.concat(raw as Buffer[]);
    if (bytes[0] !== 3) return;
    const [joinRefLength, refLength, topicLength, eventLength, metadataLength] = bytes.subarray(1, 6);
    let at = 7 + joinRefLength + refLength;
    const topic = bytes.toString("latin1", at, (at += topicLength));
    const event = bytes.toString("latin1", at, (at += eventLength));
    at += metadataLength;
    this.broadcasts.push({ topic, event, payload: JSON.parse(bytes.toString("utf8", at)) as Row });
  }

  private async serve(request: IncomingMessage, response: ServerResponse): Promise<void> {
    const cors = {
      "Access-Control-Allow-Origin": "*",
      "Access-Control-Allow-Methods": "GET, POST, PATCH, OPTIONS",
      "Access-Control-Allow-Headers": request.headers["access-control-request-headers"] ?? "*",
    };
    if (request.method === "OPTIONS") return void response.writeHead(204, cors).end();
    const url = new URL(request.url ?? "/", this.origin);
    this.requests.push(`${request.method} ${url.pathname}${url.search}`);
    const chunks: Buffer[] = [];
    for await (const chunk of request) chunks.push(chunk as Buffer);
    const body: unknown = chunks.length ? JSON.parse(Buffer.concat(chunks).toString("utf8")) : null;
    const answer = (status: number, value?: unknown) =>
      void response.writeHead(status, { ...cors, "Content-Type": "application/json" }).end(value === undefined ? "" : JSON.stringify(value));

    if (url.pathname === "/realtime/v1/api/broadcast" && request.method === "POST") {
      for (const message of (body as { messages: Broadcast[] }).messages) this.broadcasts.push(message);
      return answer(202);
    }
    const table = /^\/rest\/v1\/(\w+)$/.exec(url.pathname)?.[1];
    if (!table) return answer(404, { message: "not found" });
    const wantsRows = String(request.headers.prefer ?? "").includes("return=representation");
    const matching = this.rows(table).filter((row) => matchesQuery(row, url.searchParams));
    switch (request.method) {
      case "GET": {
        const [column, direction] = (url.searchParams.get("order") ?? "").split(".");
        const sorted = column ? [...matching].sort((a, b) => String(a[column]).localeCompare(String(b[column])) * (direction === "desc" ? -1 : 1)) : matching;
        return answer(200, sorted);
      }
      case "POST": {
        const key = url.searchParams.get("on_conflict");
        const written = (Array.isArray(body) ? body : [body]) as Row[];
        for (const row of written) {
          const existing = key ? this.rows(table).find((r) => r[key] === row[key]) : undefined;
          if (existing) Object.assign(existing, row);
          else this.rows(table).push({ ...row });
        }
        return wantsRows ? answer(201, written) : answer(201);
      }
      case "PATCH": {
        for (const row of matching) Object.assign(row, body);
        return wantsRows ? answer(200, matching) : answer(204);
      }
      default:
        return answer(405, { message: "method not allowed" });
    }
  }
}

const RESERVED = new Set(["select", "order", "on_conflict", "columns", "limit", "offset"]);

function matchesQuery(row: Row, query: URLSearchParams): boolean {
  for (const [column, condition] of query) {
    if (RESERVED.has(column)) continue;
    if (!condition.startsWith("eq.") || String(row[column]) !== condition.slice(3)) return false;
  }
  return true;
}

function passes(row: Row, filter: string | undefined): boolean {
  if (!filter) return true;
  const [column, value] = filter.split("=eq.");
  return String(row[column]) === value;
}

function send(socket: WebSocket, message: Message): void {
  socket.send(JSON.stringify(message));
}
