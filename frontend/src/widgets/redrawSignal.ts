// What a page controller held apart from React tells its view: a version that moves on every
// change, for useSyncExternalStore, and the listeners to call.
export class RedrawSignal {
  private version = 0;
  private listeners = new Set<() => void>();
  private pending = false;

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  getVersion = () => this.version;

  // Redraws before the caller goes on (an edit must redraw inside its event to keep the caret).
  now(): void {
    this.version++;
    this.notify();
  }

  // One redraw for a burst of changes: the reader can deliver many lines in one task, and a
  // redraw per line would run into React's limit of nested updates and lose lines.
  soon(): void {
    this.version++;
    if (this.pending) return;
    this.pending = true;
    queueMicrotask(() => {
      this.pending = false;
      this.notify();
    });
  }

  clear(): void {
    this.listeners.clear();
  }

  private notify(): void {
    for (const listener of this.listeners) listener();
  }
}
