// The failures a test leaves unhandled on purpose: requests sent without waiting for them
// have no failure handler, and the page's error report is where their failures go.

/** Collects the failures left unhandled, which the page would show in its error report,
 *  instead of letting them fail the test run. `restore` gives the test runner its own
 *  handlers back. */
export function unhandledFailures() {
  const reasons: unknown[] = [];
  const saved = process.listeners("unhandledRejection");
  const own = (reason: unknown) => void reasons.push(reason);
  process.removeAllListeners("unhandledRejection");
  process.on("unhandledRejection", own);
  return {
    reasons,
    restore() {
      process.off("unhandledRejection", own);
      for (const l of saved) process.on("unhandledRejection", l);
    },
  };
}

/** Runs `body` with the unhandled failures collected; answers them once it has ended. The
 *  failures of promises rejected during `body` are reported on a later turn of the event
 *  loop, so one more timer turn passes before the handlers are given back. */
export async function collectUnhandled(body: () => Promise<void>): Promise<unknown[]> {
  const failures = unhandledFailures();
  try {
    await body();
    await new Promise((r) => setTimeout(r, 0));
  } finally {
    failures.restore();
  }
  return failures.reasons;
}
