import { mount } from 'svelte';
import './styles/index.css';
import { chooseLanguage, readLanguage } from './lib/translate.js';
import { followVisibility } from './lib/visibility.js';
import { startPulse } from './lib/pulse.js';
import App from './App.svelte';

// The language comes first: the tables filled at start-up read their texts in it.
chooseLanguage(readLanguage());
followVisibility();
startPulse();
mount(App, { target: document.getElementById('app') });
