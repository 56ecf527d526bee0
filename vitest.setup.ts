// Shared test set-up: React's act() environment flag for Testing Library under jsdom, and how
// long its waits give the page.
import { configure } from '@testing-library/dom';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// `findBy…` and `waitFor` wait for what the page draws. Their default second is what an idle
// machine needs for a first render; a busy one (CI beside other work) can take several times
// that, so the wait fits a slow machine. A check that holds still passes at once.
configure({ asyncUtilTimeout: 10_000 });
