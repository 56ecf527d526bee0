// The editor page's script, built on its own into "office-host.js" beside the web client.
import { runOfficeHost } from './host';

runOfficeHost(window);
