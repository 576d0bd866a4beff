import { useAuth, useAuthActions } from "../frame/useAuth";
import { Menu } from "../ui/Menu";

export function UserMenu({ onSettings }: { onSettings(): void }) {
  const { identityUser, localInstall } = useAuth();
  const { logout } = useAuthActions();
  const label = identityUser?.displayName || identityUser?.email || "User";
  const title = identityUser?.displayName || "Vestrel User";
  const entry = identityUser?.email ? `${title} · ${identityUser.email}` : title;
  return (
    <Menu
      label="Account"
      className="user-menu"
      trigger={
        identityUser?.photoUrl ? (
          <img className="avatar" src={identityUser.photoUrl} alt={label} />
        ) : (
          <span className="avatar" aria-hidden="true">
            {label.charAt(0).toUpperCase()}
          </span>
        )
      }
      items={[
        { label: entry, disabled: true },
        { label: "Settings", onSelect: onSettings },
        ...(localInstall ? [] : [{ label: "Sign out", onSelect: () => void logout() }]),
      ]}
    />
  );
}
