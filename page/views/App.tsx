import { DetailDialog } from './DetailDialog';
import { DownloadsDialog } from './DownloadsDialog';
import { Grid } from './Grid';
import { InstallDialog } from './InstallDialog';
import { MinePanel } from './MinePanel';
import { SettingsDialog } from './SettingsDialog';
import { Sidebar } from './Sidebar';
import { StatusBar } from './StatusBar';
import { TopBar } from './TopBar';
import { UninstallDialog } from './UninstallDialog';

export function App() {
  return (
    <div class="frame">
      <TopBar />
      <div class="body">
        <Sidebar />
        <Grid />
      </div>
      <StatusBar />
      <DetailDialog />
      <InstallDialog />
      <MinePanel />
      <SettingsDialog />
      <DownloadsDialog />
      <UninstallDialog />
    </div>
  );
}
