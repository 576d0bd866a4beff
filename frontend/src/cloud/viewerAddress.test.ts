import { describe, expect, it } from "vitest";
import { isAllowedViewerAddress } from "./viewerAddress";

const patterns = ["https://*.viewer.example.net", "https://desk.example.org:8443", "http://127.0.0.1:4000"];

describe("viewer addresses", () => {
  it.each<[string, boolean]>([
    ["https://vm-12.viewer.example.net/session?id=1", true],
    ["https://VM-12.Viewer.Example.net/", true],
    ["https://viewer.example.net/", false],
    ["https://evilviewer.example.net/", false],
    ["https://vm.viewer.example.net.evil.com/", false],
    ["http://vm-12.viewer.example.net/", false],
    ["https://vm-12.viewer.example.net:444/", false],
    ["https://desk.example.org:8443/#x", true],
    ["https://desk.example.org/", false],
    ["http://127.0.0.1:4000/viewer.html", true],
    ["http://127.0.0.1:4001/viewer.html", false],
    ["https://user:pw@vm-12.viewer.example.net/", false],
    ["javascript:alert(1)", false],
    ["not a url", false],
  ])("%s -> %s", (address, allowed) => {
    expect(isAllowedViewerAddress(address, patterns)).toBe(allowed);
  });

  it.each<[string, string[]]>([
    ["no patterns", []],
    ["a bare star", ["*", "https://*"]],
    ["http for a remote host", ["http://*.example.net"]],
  ])("admits nothing with %s", (_name, list) => {
    expect(isAllowedViewerAddress("https://a.example.net/", list)).toBe(false);
    expect(isAllowedViewerAddress("http://a.example.net/", list)).toBe(false);
  });
});
