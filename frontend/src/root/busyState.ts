// The busy overlay's on and off, held apart from the root's state: a task's start and end draw
// the overlay alone, not the root with every page under it.
export class BusyState {
  private on = false;
  private listeners = new Set<(on: boolean) => void>();

  get = (): boolean => this.on;

  set = (on: boolean): void => {
    if (on === this.on) return;
    this.on = on;
    for (const listener of this.listeners) listener(on);
  };

  subscribe = (listener: (on: boolean) => void): (() => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };
}
