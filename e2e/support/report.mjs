// How every suite reports: one line a check, and a closing "N passed, N failed" line that the
// test runners of CI read; the suite's exit status is non-zero on any failure.

// Key order is not compared: WebDriver does not keep the order of a returned object's keys.
const canonical = (v) =>
  Array.isArray(v)
    ? v.map(canonical)
    : v && typeof v === 'object'
      ? Object.fromEntries(
          Object.keys(v)
            .sort()
            .map((k) => [k, canonical(v[k])]),
        )
      : v;

/**
 * `step(name, fn)` runs an async check and fails it on a throw; `check(name, ok, detail)` and
 * `equal(name, actual, expected)` record a value already at hand. With `stopAtFailure` the steps
 * after a failure are reported as skipped, for suites whose steps build on each other.
 */
export function reporter({ label = '', stopAtFailure = false } = {}) {
  const results = [];
  let failed = false;
  const stamp = () => (process.env.HARBEX_E2E_VERBOSE ? `${new Date().toISOString().slice(11, 23)} ` : '');

  function check(name, ok, detail = '') {
    results.push([name, ok]);
    if (!ok) failed = true;
    console.log(`${stamp()}${ok ? 'ok  ' : 'FAIL'} ${name}${ok || !detail ? '' : `\n     ${detail}`}`);
    return ok;
  }

  function equal(name, actual, expected) {
    const a = JSON.stringify(canonical(actual));
    const e = JSON.stringify(canonical(expected));
    return check(name, a === e, `got ${a}, expected ${e}`);
  }

  async function step(name, fn) {
    if (stopAtFailure && failed) {
      results.push([name, false]);
      console.log(`skip ${name}`);
      return;
    }
    try {
      await fn();
      check(name, true);
    } catch (e) {
      check(name, false, (e && e.stack) || String(e));
    }
  }

  /**
   * Prints the closing line and answers the exit status. It also becomes the process's exit code,
   * so that a suite that ends without `process.exit(finish())` still fails on a failed step.
   */
  function finish() {
    const bad = results.filter(([, ok]) => !ok).length;
    console.log(`${label ? `${label}: ` : ''}${results.length - bad} passed, ${bad} failed`);
    process.exitCode = bad ? 1 : 0;
    return process.exitCode;
  }

  return { step, check, equal, finish };
}

/** Steps that build on each other: after a failure the rest are reported as skipped. */
export function stepper(options = {}) {
  return reporter({ ...options, stopAtFailure: true });
}
