import { describe, expect, it } from "vitest";
import type { SharedTask } from "./communityClient";
import { createdText, matchesSearch, planSteps, shareLink } from "./sharedTask";

const task = (fields: Partial<SharedTask>): SharedTask => ({ id: 1, shareName: "Ana", automationName: "Weekly Report", objective: "Mail the numbers", generalizedScript: '{"steps":[]}', visibility: "public", ...fields });

describe("shared tasks", () => {
  it.each<[string, string, unknown[] | string]>([
    ["steps of a plan", '{"steps":[{"action":"click"}]}', [{ action: "click" }]],
    ["not JSON", "{steps:", "not readable"],
    ["no step list", '{"steps":{}}', "no steps"],
    ["null", "null", "no steps"],
  ])("%s", (_name, script, expected) => {
    const read = () => planSteps(task({ generalizedScript: script }));
    if (typeof expected === "string") expect(read).toThrow(expected);
    else expect(read()).toEqual(expected);
  });

  it.each<[string, boolean]>([
    ["weekly", true],
    ["NUMBERS", true],
    ["ana", true],
    ["  ", true],
    ["invoice", false],
  ])("search %j -> %s", (search, found) => {
    expect(matchesSearch(task({}), search)).toBe(found);
  });

  it("the share link is the web site's, with the token escaped", () => {
    expect(shareLink("https://www.example.net/", "a/b")).toBe("https://www.example.net/share/a%2Fb");
    expect(shareLink(null, "t")).toBeNull();
  });

  it("dates read as US English short dates", () => {
    expect(createdText("2026-03-05T12:00:00Z")).toBe("Mar 5, 2026");
    expect(createdText("garbage")).toBe("");
  });
});
