import { Component, type ReactNode } from "react";

interface State {
  message: string | null;
}

/** Replaces its content with the failing error's message. */
export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { message: null };

  static getDerivedStateFromError(error: unknown): State {
    return { message: error instanceof Error ? error.message : String(error) };
  }

  render() {
    if (this.state.message !== null) {
      return <div className="flex h-full items-center justify-center p-6 text-center text-xs text-red-500">{this.state.message}</div>;
    }
    return this.props.children;
  }
}
