import { configure } from '@testing-library/react';

// The unit run shares the machine with the native and browser suites; give
// asynchronous queries room so that a busy machine does not fail them.
configure({ asyncUtilTimeout: 10_000 });
