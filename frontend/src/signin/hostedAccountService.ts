import { initializeApp } from "firebase/app";
import {
  browserLocalPersistence,
  browserSessionPersistence,
  connectAuthEmulator,
  createUserWithEmailAndPassword,
  GoogleAuthProvider,
  indexedDBLocalPersistence,
  initializeAuth,
  onAuthStateChanged,
  reload,
  sendEmailVerification,
  sendPasswordResetEmail,
  signInWithCredential,
  signInWithEmailAndPassword,
  signOut,
  type User,
} from "firebase/auth";
import type { DeploymentValues } from "../native/deployment";
import type { AccountService, IdentityUser } from "./accountService";

function identity(user: User): IdentityUser;
function identity(user: User | null): IdentityUser | null;
function identity(user: User | null): IdentityUser | null {
  if (!user) return null;
  return {
    uid: user.uid,
    email: user.email,
    emailVerified: user.emailVerified,
    displayName: user.displayName,
    photoUrl: user.photoURL,
    providers: user.providerData.map((entry) => entry.providerId),
  };
}

// The service's own web client, configured from the deployment values; with
// an emulator address it talks to the emulator only.
export function hostedAccountService(values: DeploymentValues): AccountService {
  const config = values.authConfig ?? { apiKey: "emulator", projectId: "vestrel-local" };
  // Without a popup and redirect handler: Google sign-in goes through the
  // system browser, and the handler would load the provider's script (at once
  // in a WebKit window) from a host the page's policy refuses.
  const auth = initializeAuth(initializeApp(config), {
    persistence: [indexedDBLocalPersistence, browserLocalPersistence, browserSessionPersistence],
  });
  if (values.authEmulatorUrl) connectAuthEmulator(auth, values.authEmulatorUrl, { disableWarnings: true });
  const signedIn = () => {
    if (!auth.currentUser) throw new Error("Nobody is signed in");
    return auth.currentUser;
  };
  return {
    onAuthChange: (callback) => onAuthStateChanged(auth, (user) => callback(identity(user))),
    currentIdToken: () => signedIn().getIdToken(),
    signInWithEmail: async (email, password) => identity((await signInWithEmailAndPassword(auth, email, password)).user),
    signUpWithEmail: async (email, password) => {
      const { user } = await createUserWithEmailAndPassword(auth, email, password);
      if (!user.emailVerified) await sendEmailVerification(user);
      return identity(user);
    },
    resetPassword: (email) => sendPasswordResetEmail(auth, email),
    sendVerificationEmail: async () => {
      const user = auth.currentUser;
      if (!user || user.emailVerified) return false;
      await sendEmailVerification(user);
      return true;
    },
    reloadUser: async () => {
      if (!auth.currentUser) return null;
      await reload(auth.currentUser);
      return identity(auth.currentUser);
    },
    signInWithGoogle: async (idToken, accessToken) =>
      identity((await signInWithCredential(auth, GoogleAuthProvider.credential(idToken, accessToken))).user),
    signOut: () => signOut(auth),
  };
}
