import { useState, type FormEvent } from "react";
import logo from "../assets/logo-black.png";
import { invoke } from "../native/bridge";
import { useDeploymentValues } from "../native/deployment";
import { useAuthActions } from "../frame/useAuth";
import { useToast } from "../ui/Toasts";
import { formProblem, isValidEmail, resetFailureText, signInFailureToast, signUpFailureToast } from "./signInRules";

type View = "initial" | "signup" | "signin" | "reset";

const SUBTITLES: Record<View, string> = {
  initial: "Sign in to continue",
  signup: "Create your account",
  signin: "Sign in to your account",
  reset: "Reset your password",
};

function PasswordField({ label, value, onChange }: { label: string; value: string; onChange(v: string): void }) {
  const [shown, setShown] = useState(false);
  return (
    <div className="password-field">
      <input
        type={shown ? "text" : "password"}
        placeholder={label}
        aria-label={label}
        value={value}
        autoComplete="current-password"
        onChange={(event) => onChange(event.target.value)}
      />
      <button type="button" className="link-button" onClick={() => setShown(!shown)}>
        {shown ? "Hide password" : "Show password"}
      </button>
    </div>
  );
}

export function LoginScreen() {
  const auth = useAuthActions();
  const toast = useToast();
  const site = useDeploymentValues()?.websiteUrl;
  const [view, setViewRaw] = useState<View>("initial");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const [resetSent, setResetSent] = useState(false);

  const setView = (next: View) => {
    setError("");
    setResetSent(false);
    setViewRaw(next);
  };
  const openSite = (path: string) => site && void invoke("plugin:shell|open", { path: `${site.replace(/\/+$/, "")}${path}` });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    setError("");
    if (view === "initial") {
      if (!isValidEmail(email)) return setError("Please enter a valid email address");
      return setView("signup");
    }
    if (view === "reset") {
      if (!isValidEmail(email)) return setError("Please enter a valid email address");
      setBusy(true);
      auth
        .resetPassword(email)
        .then(() => setResetSent(true))
        .catch((failure: unknown) => setError(resetFailureText(failure)))
        .finally(() => setBusy(false));
      return;
    }
    const problem = formProblem(view, email, password, confirm);
    if (problem) return setError(problem);
    const run = view === "signup" ? auth.signUpWithEmail : auth.loginWithEmail;
    const failureToast = view === "signup" ? signUpFailureToast : signInFailureToast;
    run(email, password).catch((failure: unknown) => {
      console.error(view === "signup" ? "Email sign up error:" : "Email sign in error:", failure);
      toast(failureToast(failure));
    });
  };

  return (
    <div className="signin">
      <form className="signin__card" onSubmit={submit} noValidate>
        <img className="signin__logo" src={logo} alt="Vestrel" />
        <h1>Welcome to Vestrel</h1>
        <p className="signin__subtitle">{SUBTITLES[view]}</p>
        {error && (
          <p className="signin__error" role="alert">
            {error}
          </p>
        )}
        {view === "initial" && (
          <>
            <button type="button" className="button" onClick={() => void auth.login().catch(() => {})}>
              Continue with Google
            </button>
            <div className="signin__divider">OR</div>
            <input type="email" placeholder="Enter your email address" aria-label="Email" value={email} onChange={(e) => setEmail(e.target.value)} />
            <button type="submit" className="button button--primary">
              Continue
            </button>
            <p className="signin__fine">
              By continuing, you agree to our{" "}
              <button type="button" className="link-button" onClick={() => openSite("/terms")}>Terms</button> and{" "}
              <button type="button" className="link-button" onClick={() => openSite("/privacy")}>Privacy Policy</button>
            </p>
            <p className="signin__fine">
              Need help? <button type="button" className="link-button" onClick={() => openSite("/support")}>Contact support</button>
            </p>
          </>
        )}
        {view === "signup" && (
          <>
            <p>
              Email <strong>{email}</strong>
            </p>
            <p>Set your password to continue</p>
            <PasswordField label="Password (min 6 characters)" value={password} onChange={setPassword} />
            <PasswordField label="Confirm password" value={confirm} onChange={setConfirm} />
            <button type="submit" className="button button--primary">
              Create Account
            </button>
            <p>
              Existing user? <button type="button" className="link-button" onClick={() => setView("signin")}>Sign in here</button>
            </p>
          </>
        )}
        {view === "signin" && (
          <>
            <input type="email" placeholder="Email" aria-label="Email" value={email} onChange={(e) => setEmail(e.target.value)} />
            <PasswordField label="Password" value={password} onChange={setPassword} />
            <button type="submit" className="button button--primary">
              Sign In
            </button>
            <button type="button" className="link-button" onClick={() => setView("reset")}>Forgot password?</button>
            <p>
              New user?{" "}
              <button type="button" className="link-button" onClick={() => { setEmail(""); setView("initial"); }}>Create account</button>
            </p>
            <button type="button" className="link-button" onClick={() => { setEmail(""); setView("initial"); }}>Or sign in with Google</button>
          </>
        )}
        {view === "reset" && (
          <>
            <p>Enter your email to receive a password reset link</p>
            <input type="email" placeholder="Email address" aria-label="Email address" value={email} onChange={(e) => setEmail(e.target.value)} />
            <button type="submit" className="button button--primary" disabled={busy}>
              {busy ? "Sending..." : "Send Reset Email"}
            </button>
            {resetSent && <p className="signin__sent">Password reset email sent! Check your inbox.</p>}
            <button type="button" className="link-button" onClick={() => setView("signin")}>Back to sign in</button>
          </>
        )}
      </form>
    </div>
  );
}
