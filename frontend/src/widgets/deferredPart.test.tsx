import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { deferredPart, useDeferredPart } from "./deferredPart";

afterEach(cleanup);

function Part({ text }: { text: string }) {
  return <p>{text}</p>;
}

function Host({ part, wanted }: { part: ReturnType<typeof deferredPart<{ text: string }>>; wanted: boolean }) {
  const Loaded = useDeferredPart(part, wanted);
  return Loaded ? <Loaded text="shown" /> : <p>waiting</p>;
}

describe("deferredPart", () => {
  it("fetches only once wanted or preloaded, once, and draws the part as soon as it is in", async () => {
    let arrive: (c: typeof Part) => void = () => {};
    const load = vi.fn(() => new Promise<typeof Part>((r) => (arrive = r)));
    const part = deferredPart(load);
    const { rerender } = render(<Host part={part} wanted={false} />);
    expect(load).not.toHaveBeenCalled();
    rerender(<Host part={part} wanted />);
    expect(screen.getByText("waiting")).toBeTruthy();
    void part.preload();
    expect(load).toHaveBeenCalledTimes(1);
    arrive(Part);
    expect(await screen.findByText("shown")).toBeTruthy();
    // Once in, a new host draws it at its first render.
    cleanup();
    render(<Host part={part} wanted={false} />);
    expect(screen.getByText("shown")).toBeTruthy();
  });

  it("keeps the placeholder and says so when the chunk cannot be fetched", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const part = deferredPart<{ text: string }>(() => Promise.reject(new Error("gone")));
    render(<Host part={part} wanted />);
    await vi.waitFor(() => expect(logged).toHaveBeenCalled());
    expect(screen.getByText("waiting")).toBeTruthy();
    logged.mockRestore();
  });
});
