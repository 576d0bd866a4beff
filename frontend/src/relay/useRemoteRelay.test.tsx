import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AuthProvider, LOCAL_ACCOUNT, type Account, type AuthState } from "../frame/useAuth";
import { forgetDeploymentValues } from "../native/deployment";
import { installFakeNative, type FakeNative } from "../native/fakeNative";
import { render, type Rendered } from "../testing/render";
import { FakeRelayDb } from "./fakeRelayDb";
import { AGENTS } from "./relayDb";
import { useRemoteRelay, type RelayState } from "./useRemoteRelay";

const ADA: Account = { ...LOCAL_ACCOUNT, id: "uid-ada", email: "ada@example.com" };
const RELAY = { accountService: true, relayUrl: "https://relay.example.net", relayAnonKey: "anon", authIssuer: "https://issuer.example.com" };

async function pass(ms = 1): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms);
}

describe("the relay in the main screen", () => {
  let native: FakeNative;
  let view: Rendered | undefined;
  let db: FakeRelayDb;
  const seen: RelayState[] = [];
  const opened: string[] = [];

  const openDb = (url: string) => {
    opened.push(url);
    return db;
  };
  function Probe({ approved }: { approved: boolean }) {
    seen.push(useRemoteRelay(approved, openDb));
    return null;
  }
  const show = (auth: Partial<AuthState>, approved: boolean) => (
    <AuthProvider value={{ isLoading: false, user: ADA, identityUser: ADA, onboardingCompleted: true, ...auth }}>
      <Probe approved={approved} />
    </AuthProvider>
  );

  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, "log").mockImplementation(() => {});
    db = new FakeRelayDb();
    seen.length = 0;
    opened.length = 0;
  });
  afterEach(async () => {
    await view?.unmount();
    view = undefined;
    native.uninstall();
    forgetDeploymentValues();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it.each<[string, Partial<AuthState>, boolean, Record<string, unknown>, RelayState]>([
    ["remote access is not allowed", {}, false, RELAY, "connecting"],
    ["nobody is signed in to the account service", { user: null, identityUser: null }, true, RELAY, "connecting"],
    ["the install has no account service", { localInstall: true }, true, { accountService: false }, "unconfigured"],
    ["no relay address is configured", {}, true, { ...RELAY, relayUrl: null }, "unconfigured"],
    ["no relay key is configured", {}, true, { ...RELAY, relayAnonKey: null }, "unconfigured"],
  ])("stays away while %s", async (_name, auth, approved, deployment, state) => {
    native = installFakeNative({ get_deployment_values: { value: deployment } });
    view = await render(show(auth, approved));
    await pass(60_000);
    expect(opened).toEqual([]);
    expect(seen.at(-1)).toBe(state);
  });

  it("goes online once allowed, and offline without further heartbeats once the permission is withdrawn", async () => {
    native = installFakeNative({ get_deployment_values: { value: RELAY } });
    view = await render(show({}, true));
    await pass();
    expect(opened).toEqual(["https://relay.example.net"]);
    expect(db.row(AGENTS, { user_id: "uid-ada" })).toMatchObject({ status: "online", remote_approved: true });
    expect(seen.at(-1)).toBe("online");

    await view.rerender(show({}, false));
    await pass();
    const offline = { ...db.row(AGENTS, { user_id: "uid-ada" }) };
    expect(offline.status).toBe("offline");
    expect(seen.at(-1)).toBe("connecting");
    expect(db.channels).toEqual([]);
    await pass(120_000);
    expect(db.row(AGENTS, { user_id: "uid-ada" })).toEqual(offline);
  });
});
