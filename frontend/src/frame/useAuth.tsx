import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { invoke } from "../native/bridge";
import { deploymentValues, type DeploymentValues } from "../native/deployment";
import { errorText } from "../native/errorText";
import type { AccountService, IdentityUser } from "../signin/accountService";
import { googleSignIn } from "../signin/googleSignIn";
import { hostedAccountService } from "../signin/hostedAccountService";
import { authenticationFailureText } from "../signin/signInRules";
import { exchangeToken } from "../signin/tokenExchange";
import { useToast } from "../ui/Toasts";

export interface Account {
  id: string;
  email: string | null;
  displayName: string | null;
  photoUrl: string | null;
  emailVerified: boolean;
  signedInWithGoogle: boolean;
}

export interface AuthActions {
  login(): Promise<void>;
  loginWithEmail(email: string, password: string): Promise<void>;
  signUpWithEmail(email: string, password: string): Promise<void>;
  resetPassword(email: string): Promise<void>;
  logout(): Promise<void>;
  checkAuth(): Promise<void>;
  // The hosted service, for the verification screen; none on a local install.
  service(): AccountService | null;
}

export interface AuthState {
  isLoading: boolean;
  user: Account | null;
  identityUser: Account | null;
  onboardingCompleted: boolean;
  // True when no account service is configured: the system user is the account.
  localInstall?: boolean;
  actions?: AuthActions;
}

// Without a hosted account service (a local install has none configured)
// the local user is the account.
export const LOCAL_ACCOUNT: Account = {
  id: "local",
  email: null,
  displayName: null,
  photoUrl: null,
  emailVerified: true,
  signedInWithGoogle: false,
};

const NO_ACTIONS: AuthActions = {
  login: async () => {},
  loginWithEmail: async () => {},
  signUpWithEmail: async () => {},
  resetPassword: async () => {},
  logout: async () => {},
  checkAuth: async () => {},
  service: () => null,
};

const STARTING: AuthState = { isLoading: true, user: null, identityUser: null, onboardingCompleted: false };

const AuthContext = createContext<AuthState>(STARTING);

export function useAuth(): AuthState {
  return useContext(AuthContext);
}

export function useAuthActions(): AuthActions {
  return useContext(AuthContext).actions ?? NO_ACTIONS;
}

export function accountOf(identity: IdentityUser): Account {
  return {
    id: identity.uid,
    email: identity.email,
    displayName: identity.displayName,
    photoUrl: identity.photoUrl,
    emailVerified: identity.emailVerified,
    signedInWithGoogle: identity.providers.includes("google.com"),
  };
}

export function localAccount(name: string): Account {
  return { ...LOCAL_ACCOUNT, id: name, displayName: name };
}

interface NativeUser {
  userId: string;
  email: string | null;
}

// Opens the account service's client; only when a service is configured.
export type ServiceFactory = (values: DeploymentValues) => Promise<AccountService>;

const openHostedService: ServiceFactory = async (values) => hostedAccountService(values);

// The account store: a local install's system user, or the hosted service's
// signed-in user once the maker's service and the native side took its token.
// `value` replaces it whole (tests of the screens behind the gate).
export function AuthProvider({
  value,
  openService = openHostedService,
  children,
}: {
  value?: AuthState;
  openService?: ServiceFactory;
  children: ReactNode;
}) {
  const toast = useToast();
  const [state, setState] = useState<AuthState>(STARTING);
  const service = useRef<AccountService | null>(null);
  const values = useRef<DeploymentValues | null>(null);
  const identity = useRef<IdentityUser | null>(null);

  const register = useCallback(
    async (user: IdentityUser) => {
      try {
        const idToken = await service.current!.currentIdToken();
        const token = await exchangeToken(values.current?.serviceUrl ?? null, idToken);
        window.localStorage.setItem("authToken", token);
        const native = await invoke<NativeUser>("authenticate_user", { email: user.email ?? "", password: token, idToken });
        setState((current) => ({
          ...current,
          isLoading: false,
          identityUser: accountOf(user),
          user: { ...accountOf(user), id: native.userId, email: native.email },
        }));
        toast({
          title: "Logged in successfully",
          description: `Welcome back, ${user.displayName || user.email}!`,
          status: "success",
          duration: 3000,
        });
      } catch (error) {
        setState((current) => ({ ...current, isLoading: false, user: null, identityUser: null }));
        toast({ title: "Authentication Error", description: authenticationFailureText(error), status: "error", duration: 5000 });
      }
    },
    [toast],
  );

  useEffect(() => {
    if (value) return;
    let live = true;
    let unsubscribe = () => {};
    void (async () => {
      const deployment = await deploymentValues();
      values.current = deployment;
      if (!deployment.accountService) {
        const account = localAccount(deployment.localUser);
        if (live) setState({ isLoading: false, user: account, identityUser: account, onboardingCompleted: false, localInstall: true });
        return;
      }
      try {
        service.current = await openService(deployment);
      } catch (error) {
        console.error("The account service could not start:", error);
        if (live) setState({ ...STARTING, isLoading: false });
        return;
      }
      if (!live) return;
      unsubscribe = service.current.onAuthChange((user) => {
        identity.current = user;
        if (user) {
          setState((current) => ({ ...current, identityUser: accountOf(user) }));
          void register(user);
        } else {
          setState((current) => ({ ...current, isLoading: false, user: null, identityUser: null }));
        }
      });
    })();
    return () => {
      live = false;
      unsubscribe();
    };
  }, [value, openService, register]);

  // A sign-in from the login screen; its notification registers the user.
  const attempt = useCallback(
    async (run: (s: AccountService) => Promise<IdentityUser>) => {
      if (!service.current) throw new Error("No account service is configured");
      const notified = identity.current?.uid;
      setState((current) => ({ ...current, isLoading: true }));
      let user: IdentityUser;
      try {
        user = await run(service.current);
      } catch (error) {
        setState((current) => ({ ...current, isLoading: false }));
        throw error;
      }
      // The service notifies only when the signed-in account changes: signing
      // in again as the account whose registration failed gets no notification.
      if (user.uid === notified) {
        identity.current = user;
        await register(user);
      }
    },
    [register],
  );

  const actions = useMemo<AuthActions>(
    () => ({
      service: () => service.current,
      loginWithEmail: (email, password) => attempt((s) => s.signInWithEmail(email, password)),
      signUpWithEmail: (email, password) => attempt((s) => s.signUpWithEmail(email, password)),
      resetPassword: async (email) => {
        if (!service.current) throw new Error("No account service is configured");
        await service.current.resetPassword(email);
      },
      login: async () => {
        try {
          await attempt(async (s) => {
            const tokens = await googleSignIn(values.current!, () =>
              toast({ title: "Signing in with Google...", description: "Please complete the sign-in process in your browser", status: "info", duration: 5000 }),
            );
            return s.signInWithGoogle(tokens.idToken, tokens.accessToken);
          });
        } catch (error) {
          console.error("Google sign in error:", error);
          toast({ title: "Login failed", description: errorText(error), status: "error", duration: 5000 });
          throw error;
        }
      },
      logout: async () => {
        try {
          await service.current?.signOut();
        } catch (error) {
          console.error("Logout error:", error);
        }
        await invoke("logout_user").catch((error: unknown) => console.error("logout_user failed:", error));
        window.localStorage.removeItem("authToken");
        setState((current) => ({ ...current, user: null, identityUser: null }));
        toast({ title: "Logged out", description: "You have been successfully logged out", status: "info", duration: 3000 });
      },
      checkAuth: async () => {
        if (identity.current) await register(identity.current);
      },
    }),
    [attempt, register, toast],
  );

  const provided = useMemo(() => value ?? { ...state, actions }, [value, state, actions]);
  return <AuthContext.Provider value={provided}>{children}</AuthContext.Provider>;
}
