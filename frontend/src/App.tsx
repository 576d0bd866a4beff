import logo from "./assets/logo-black.png";

// The application root. The screens mount here as they are built; until then
// it shows the word mark on the page background.
export default function App() {
  return (
    <main className="app-root">
      <img className="app-root__logo" src={logo} alt="Vestrel" width={96} height={96} />
    </main>
  );
}
