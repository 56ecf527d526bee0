// Device routing lives with the service client, which needs it too; the interfaces import it here.
export { isIosDevice, isPcDevice, shellDeviceType } from '@harbex/core';
