import { useEffect, useState } from "react";
import logo from "../assets/logo-black.png";
import { useAuth, useAuthActions } from "../frame/useAuth";
import { useToast } from "../ui/Toasts";
import { resendFailureText } from "./signInRules";
import { useAutoCheck } from "./useAutoCheck";

const RELOAD_AFTER_MS = 1500;
const SENT_FOR_MS = 30_000;

export function VerifyEmailScreen({ reload = () => window.location.reload() }: { reload?: () => void }) {
  const { identityUser } = useAuth();
  const actions = useAuthActions();
  const toast = useToast();
  const [checking, setChecking] = useState(false);
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);
  const email = identityUser?.email ?? "";

  const verified = () => {
    toast({ title: "Email Verified!", description: "Your email has been successfully verified. Logging you in...", status: "success", duration: 3000 });
    setTimeout(reload, RELOAD_AFTER_MS);
  };
  const isVerified = async () => (await actions.service()?.reloadUser())?.emailVerified === true;
  const auto = useAutoCheck(async () => {
    const done = await isVerified();
    if (done) verified();
    return done;
  });

  useEffect(() => {
    if (!sent) return;
    const timer = setTimeout(() => setSent(false), SENT_FOR_MS);
    return () => clearTimeout(timer);
  }, [sent]);

  const checkNow = async () => {
    setChecking(true);
    try {
      if (await isVerified()) verified();
      else toast({ title: "Not Verified Yet", description: "Please check your email and click the verification link", status: "warning", duration: 3000 });
    } catch {
      toast({ title: "Error", description: "Failed to check verification status", status: "error", duration: 3000 });
    } finally {
      setChecking(false);
    }
  };
  const resend = async () => {
    setSending(true);
    try {
      await actions.service()?.sendVerificationEmail();
      toast({ title: "Verification Email Sent", description: `Check your inbox at ${email}`, status: "success", duration: 5000 });
      setSent(true);
      auto.start();
    } catch (error) {
      toast({ title: "Failed to Send Email", description: resendFailureText(error), status: "error", duration: 3000 });
    } finally {
      setSending(false);
    }
  };
  // A full sign-out: the native side forgets the sign-in it was handed too.
  const signOut = async () => {
    await actions.logout();
    reload();
  };

  return (
    <div className="signin">
      <div className="signin__card signin__card--wide">
        <img className="signin__logo" src={logo} alt="Vestrel" />
        <h1>Verify Your Email</h1>
        <p>We've sent a verification link to</p>
        <p>
          <strong>{email}</strong>
        </p>
        <p className="signin__info">
          Please check your email and click the verification link to continue. The link will expire in 1 hour.
        </p>
        <p className="signin__status" role="status">
          {auto.running ? "Checking verification status..." : 'Click "I\'ve Verified" after clicking the link in your email'}
        </p>
        <button type="button" className="button button--primary" disabled={checking} onClick={() => void checkNow()}>
          {checking ? "Checking..." : "I've Verified My Email"}
        </button>
        <button type="button" className="button" disabled={sending || sent} onClick={() => void resend()}>
          {sending ? "Sending..." : sent ? "Email Sent ✓" : "Resend Verification Email"}
        </button>
        {!auto.started && (
          <button
            type="button"
            className="link-button"
            onClick={() => {
              auto.start();
              toast({ title: "Auto-checking started", description: "We'll check your verification status automatically", status: "info", duration: 3000 });
            }}
          >
            Start auto-check
          </button>
        )}
        <p className="signin__fine">Didn't receive the email? Check your spam folder.</p>
        <p className="signin__fine">
          Wrong email?{" "}
          <button type="button" className="link-button" onClick={() => void signOut()}>
            Sign out
          </button>{" "}
          and create a new account.
        </p>
      </div>
    </div>
  );
}
