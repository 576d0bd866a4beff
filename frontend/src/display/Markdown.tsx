import type { AnchorHTMLAttributes } from "react";
import ReactMarkdown from "react-markdown";
import remarkGfm from "remark-gfm";
import { invoke } from "../native/bridge";

const OPENABLE = /^(https?:|mailto:)/i;

// Links leave the window only through the shell's opener; any other scheme
// stays inert text.
function Link({ href, children }: AnchorHTMLAttributes<HTMLAnchorElement>) {
  if (!href || !OPENABLE.test(href)) return <span className="markdown__inert-link">{children}</span>;
  return (
    <a
      href={href}
      rel="noreferrer"
      onClick={(event) => {
        event.preventDefault();
        invoke("plugin:shell|open", { path: href }).catch((error) => console.warn("Could not open link:", error));
      }}
    >
      {children}
    </a>
  );
}

// Model text as Markdown; raw HTML in it is dropped, never rendered.
export function Markdown({ text }: { text: string }) {
  return (
    <div className="markdown">
      <ReactMarkdown remarkPlugins={[remarkGfm]} skipHtml components={{ a: Link }}>
        {text}
      </ReactMarkdown>
    </div>
  );
}

// Model text read as Markdown but shown as its plain words on one line (a
// summary beside a name): marks, links and raw HTML leave only their text.
export function MarkdownLine({ text }: { text: string }) {
  return (
    <ReactMarkdown remarkPlugins={[remarkGfm]} skipHtml allowedElements={["p"]} unwrapDisallowed components={{ p: ({ children }) => <>{children} </> }}>
      {text}
    </ReactMarkdown>
  );
}
