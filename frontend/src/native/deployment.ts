import { useEffect, useState } from "react";
import { invoke } from "./bridge";

// The deployment values the program runs with (build configuration, overridden
// by VESTREL_* variables), as `get_deployment_values` hands them over. Unset
// values are null. The page's content-security policy admits exactly the
// origins of the addresses it fetches from, so nothing else is reachable.
export interface DeploymentValues {
  // False on a local install: no account service is configured.
  accountService: boolean;
  // The system user, whose local account a local install signs in.
  localUser: string;
  // The account service's web configuration (apiKey, authDomain, projectId, ...).
  authConfig: Record<string, string> | null;
  authUrls: string[] | null;
  // A local emulator of the account service (loopback only).
  authEmulatorUrl: string | null;
  // The issuer its identity tokens name, before "/" and the project.
  authIssuer: string | null;
  googleClientId: string | null;
  // Where the system browser signs in; where the page exchanges the code.
  googleAuthUrl: string | null;
  googleTokenUrl: string | null;
  // The maker's service base.
  serviceUrl: string | null;
  websiteUrl: string | null;
  communityUrl: string | null;
  viewerUrls: string[] | null;
  relayUrl: string | null;
  relayAnonKey: string | null;
}

export const LOCAL_DEPLOYMENT: DeploymentValues = {
  accountService: false,
  localUser: "user",
  authConfig: null,
  authUrls: null,
  authEmulatorUrl: null,
  authIssuer: null,
  googleClientId: null,
  googleAuthUrl: null,
  googleTokenUrl: null,
  serviceUrl: null,
  websiteUrl: null,
  communityUrl: null,
  viewerUrls: null,
  relayUrl: null,
  relayAnonKey: null,
};

// What a feature bound to the maker's account says on a local install.
export const NEEDS_ACCOUNT_SERVICE =
  "This needs an account with the Vestrel service, and this installation has no account service configured.";
export const NEEDS_RELAY = "Remote access needs the relay service, and this installation has no relay configured.";

let loading: Promise<DeploymentValues> | null = null;

// The values, asked for once per page. A native side that cannot answer makes
// this a local install, so the page stays usable.
export function deploymentValues(): Promise<DeploymentValues> {
  loading ??= invoke<Partial<DeploymentValues>>("get_deployment_values").then(
    (values) => ({ ...LOCAL_DEPLOYMENT, ...values }),
    (error) => {
      console.warn("Deployment values unavailable, running as a local install:", error);
      return LOCAL_DEPLOYMENT;
    },
  );
  return loading;
}

// For tests: the next call asks the native side again.
export function forgetDeploymentValues(): void {
  loading = null;
}

// The values once known; null until then.
export function useDeploymentValues(): DeploymentValues | null {
  const [values, setValues] = useState<DeploymentValues | null>(null);
  useEffect(() => {
    let live = true;
    void deploymentValues().then((answer) => live && setValues(answer));
    return () => {
      live = false;
    };
  }, []);
  return values;
}
