import { useEffect, useRef, useState } from "react";
import { useAuth } from "../frame/useAuth";
import { useDeploymentValues } from "../native/deployment";
import { useToast } from "../ui/Toasts";
import type { RelayDb } from "./relayDb";
import { RemoteRelay } from "./RemoteRelay";
import { openRelayDb } from "./supabaseRelayDb";

// "unconfigured": this installation has no relay database, so remote access
// cannot work; "connecting" until the relay has registered this desktop online.
export type RelayState = "unconfigured" | "connecting" | "online";

// Runs the relay while remote access is allowed, a user of the account
// service is signed in and the relay's database is configured; answers
// how far it got.
export function useRemoteRelay(approved: boolean, openDb: (url: string, anonKey: string) => RelayDb = openRelayDb): RelayState {
  const { identityUser, localInstall } = useAuth();
  const deployment = useDeploymentValues();
  const toast = useToast();
  const [online, setOnline] = useState(false);
  const latestToast = useRef(toast);
  latestToast.current = toast;

  const userId = approved && !localInstall ? (identityUser?.id ?? null) : null;
  const url = deployment?.relayUrl ?? null;
  const anonKey = deployment?.relayAnonKey ?? null;
  const issuer = deployment?.authIssuer ?? null;
  useEffect(() => {
    if (!userId || !url || !anonKey) return;
    const relay = new RemoteRelay({
      db: openDb(url, anonKey),
      userId,
      issuerPrefix: issuer ? `${issuer}/` : null,
      toast: (shown) => latestToast.current(shown),
      onStatus: setOnline,
    });
    relay.start();
    return () => relay.stop();
  }, [userId, url, anonKey, issuer, openDb]);
  if (deployment && (!url || !anonKey)) return "unconfigured";
  return online ? "online" : "connecting";
}
