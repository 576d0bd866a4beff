import { useAuth, useAuthActions } from "../frame/useAuth";

// Who is signed in, and the way out.
export function AccountTab({ onSignedOut }: { onSignedOut(): void }) {
  const { identityUser, user, localInstall } = useAuth();
  const { logout } = useAuthActions();
  return (
    <div className="settings-panel">
      <h3 className="settings-heading">Google Account</h3>
      {identityUser ? (
        <dl className="settings-facts">
          <dt>Name:</dt>
          <dd>{identityUser.displayName || "Not set"}</dd>
          <dt>Email:</dt>
          <dd>{identityUser.email}</dd>
          <dt>Account ID:</dt>
          <dd className="mono">{identityUser.id}</dd>
          {user && (
            <>
              <dt>Vestrel User ID:</dt>
              <dd className="mono">{user.id}</dd>
            </>
          )}
        </dl>
      ) : (
        <p>No account information available</p>
      )}
      {!localInstall && (
        <button
          type="button"
          className="button"
          onClick={() => logout().then(onSignedOut, (error) => console.error("Sign-out failed:", error))}
        >
          Sign Out from Google
        </button>
      )}
    </div>
  );
}
