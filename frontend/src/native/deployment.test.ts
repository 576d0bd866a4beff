import { afterEach, describe, expect, it, vi } from "vitest";
import { deploymentValues, forgetDeploymentValues, LOCAL_DEPLOYMENT } from "./deployment";
import { installFakeNative, type FakeNative } from "./fakeNative";

describe("deployment values", () => {
  let fake: FakeNative;
  afterEach(() => {
    fake?.uninstall();
    forgetDeploymentValues();
    vi.restoreAllMocks();
  });

  it("are asked for once and keep the native side's values over the local defaults", async () => {
    fake = installFakeNative({
      get_deployment_values: { value: { accountService: true, serviceUrl: "https://service.example.com" } },
    });
    const first = await deploymentValues();
    const second = await deploymentValues();
    expect(first).toEqual({ ...LOCAL_DEPLOYMENT, accountService: true, serviceUrl: "https://service.example.com" });
    expect(second).toBe(first);
    expect(fake.callsOf("get_deployment_values")).toHaveLength(1);
  });

  it("make a local install when the native side cannot answer", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    fake = installFakeNative();
    expect(await deploymentValues()).toEqual(LOCAL_DEPLOYMENT);
  });
});
