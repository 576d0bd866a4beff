// The maker's community service: shared task plans, their ratings and the
// signed-in account's own shares. JSON over https to one base address; the
// account's token is sent to that origin only, as a bearer token.

export interface SharedTask {
  id: number | string;
  shareName: string;
  automationName: string;
  objective: string;
  nlDescription?: string | null;
  generalizedScript: string;
  category?: string | null;
  visibility: "public" | "private" | string;
  averageRating?: number | string | null;
  totalRatings?: number | null;
  totalUses?: number | null;
  isOwner?: boolean;
  createdAt?: string;
}

export interface ShareRecord {
  shareName: string;
  automationName: string;
  objective: string;
  nlDescription: string;
  generalizedScript: string;
  category: string;
  visibility: "public" | "private";
}

export interface UserRating {
  rating: number;
  review?: string | null;
}

export type OwnerFilter = "all" | "mine" | "public";
export type SortOrder = "popular" | "top-rated" | "recent";

const OWNER_FILTERS: readonly string[] = ["all", "mine", "public"];
const REQUEST_TIMEOUT_MS = 20000;

export const NOT_AUTHENTICATED = "Not authenticated";
export const NOT_CONFIGURED = "The community service is not configured";
const MODERATION = "Content moderation failed";

type Fetch = typeof fetch;

export interface CommunityClientOptions {
  baseUrl: string | null;
  token(): string | null;
  fetch?: Fetch;
}

interface Call {
  method: "GET" | "POST" | "PUT" | "DELETE";
  path: string;
  body?: unknown;
  token: "required" | "optional";
  failure: string;
}

export class CommunityClient {
  private readonly fetcher: Fetch;

  private readonly baseUrl: string | null;

  constructor(private readonly options: CommunityClientOptions) {
    this.fetcher = options.fetch ?? ((input, init) => fetch(input, init));
    this.baseUrl = options.baseUrl ? options.baseUrl.replace(/\/+$/, "") : null;
  }

  // False when this installation has no community service: every call fails.
  get configured(): boolean {
    return this.baseUrl !== null;
  }

  shareAutomation(record: ShareRecord): Promise<{ shareToken: string }> {
    return this.call({ method: "POST", path: "/api/automations/share", body: record, token: "required", failure: "Failed to share automation" });
  }

  listAutomations(filter: string, category: string | null, sort: SortOrder, limit: number, offset: number): Promise<SharedTask[]> {
    const owner = OWNER_FILTERS.includes(filter) ? filter : "all";
    const query = new URLSearchParams({ filter: owner, sort, limit: String(limit), offset: String(offset) });
    if (category && category !== "all") query.set("category", category);
    return this.call({ method: "GET", path: `/api/automations/list?${query}`, token: "optional", failure: "Failed to fetch automations" });
  }

  getAutomation(shareToken: string): Promise<SharedTask> {
    return this.call({ method: "GET", path: `/api/automations/get?${new URLSearchParams({ token: shareToken })}`, token: "optional", failure: "Failed to fetch automation" });
  }

  updateAutomation(id: SharedTask["id"], fields: Partial<ShareRecord>): Promise<SharedTask> {
    return this.call({ method: "PUT", path: `/api/automations/manage?${new URLSearchParams({ id: String(id) })}`, body: fields, token: "required", failure: "Failed to update automation" });
  }

  deleteAutomation(id: SharedTask["id"]): Promise<unknown> {
    return this.call({ method: "DELETE", path: `/api/automations/manage?${new URLSearchParams({ id: String(id) })}`, token: "required", failure: "Failed to delete automation" });
  }

  rateAutomation(rating: { automationId: SharedTask["id"]; rating: number; review?: string }): Promise<unknown> {
    return this.call({ method: "POST", path: "/api/automations/rate", body: rating, token: "required", failure: "Failed to rate automation" });
  }

  // None without a token (no request is made) or when the account has not rated.
  async getUserRating(automationId: SharedTask["id"]): Promise<UserRating | null> {
    if (!this.options.token()) return null;
    const path = `/api/automations/rate?${new URLSearchParams({ automationId: String(automationId) })}`;
    const response = await this.send({ method: "GET", path, token: "optional", failure: "Failed to fetch rating" });
    if (response.status === 404) return null;
    return this.read(response, "Failed to fetch rating");
  }

  private async call<T>(call: Call): Promise<T> {
    return this.read(await this.send(call), call.failure);
  }

  private async send(call: Call): Promise<Response> {
    const token = this.options.token();
    if (call.token === "required" && !token) throw new Error(NOT_AUTHENTICATED);
    if (!this.baseUrl) throw new Error(NOT_CONFIGURED);
    const headers: Record<string, string> = {};
    if (token) headers.Authorization = `Bearer ${token}`;
    if (call.body !== undefined) headers["Content-Type"] = "application/json";
    try {
      return await this.fetcher(`${this.baseUrl}${call.path}`, {
        method: call.method,
        headers,
        body: call.body === undefined ? undefined : JSON.stringify(call.body),
        // The token is never handed on to where a redirect points.
        redirect: "error",
        signal: AbortSignal.timeout(REQUEST_TIMEOUT_MS),
      });
    } catch {
      throw new Error(call.failure);
    }
  }

  private async read<T>(response: Response, failure: string): Promise<T> {
    const body = (await response.json().catch(() => null)) as { data?: T; error?: unknown; message?: unknown } | null;
    if (!response.ok) {
      const error = typeof body?.error === "string" && body.error ? body.error : null;
      if (error === MODERATION) throw new Error(`${MODERATION}: ${typeof body?.message === "string" ? body.message : ""}`);
      throw new Error(error ?? failure);
    }
    return body?.data as T;
  }
}

export function communityToken(): string | null {
  try {
    return localStorage.getItem("authToken");
  } catch {
    return null;
  }
}
